#!/bin/sh
# Sets up what is missing, builds the game into build/trails and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh game
if [ ! -f build/CMakeCache.txt ]; then
    echo "building trails (the first build takes about a minute) …"
else
    echo "building trails …"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTRAILS_TESTS=OFF >/dev/null
cmake --build build -j2 --target trails
echo
exec ./build/trails "$@"
