#!/bin/sh
# Sets up what is missing, builds the game and its tests, and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAILS_TESTS=ON >/dev/null
cmake --build build -j2
cd build
ctest --output-on-failure -j2
