#!/bin/sh
# Sets up what is missing, builds the game and its tests, and runs every test:
# unit, soak and end-to-end tests in a plain build, then the unit tests, the
# soak and a one-minute fuzz of the console dialogue under AddressSanitizer
# and UndefinedBehaviorSanitizer. The web build's tests (its verifier for
# node, the page in a headless chromium) run with the plain build's.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh test

# The page and the verifier for node, which the plain build's web tests use.
./scripts/web.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAILS_TESTS=ON -DTRAILS_E2E=ON \
    -DTRAILS_WEB_BUILD="$PWD/build-web" >/dev/null
cmake --build build -j2
CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAILS_SANITIZE=ON \
    -DTRAILS_TESTS=ON -DTRAILS_E2E=OFF -DTRAILS_FUZZ=ON >/dev/null
cmake --build build-sanitize -j2

echo "== plain build: unit, soak and end-to-end tests"
(cd build && ctest --output-on-failure -j2)
echo "== sanitizer build: unit tests, soak, golden runs, dialogue, replay and packet fuzzing"
(cd build-sanitize && ctest --output-on-failure -j2)
