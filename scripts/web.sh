#!/bin/sh
# Builds the game for the browser and node into build-web/ with Debian's
# emscripten, installing it first when it is missing:
#   ./scripts/web.sh          build the page and the verifier for node
#   ./scripts/web.sh serve    build, then serve the page on http://127.0.0.1:8000/
# Everything is made offline: emscripten's cache is Debian's own, and the
# page needs no port of it (no SDL).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh web

# emcc finds Debian's JavaScript modules (acorn) only here.
export NODE_PATH=/usr/share/nodejs
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
# CMake's files in build-web/cmake; the page and the verifier in build-web.
emcmake cmake -S web -B build-web/cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web/cmake -j2

case "${1:-}" in
serve)
    echo "serving build-web on http://127.0.0.1:8000/ (Ctrl+C stops)"
    exec python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web
    ;;
esac
