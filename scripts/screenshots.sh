#!/bin/sh
# Makes the README's screenshots again, from the golden four-player run and
# the game itself on a virtual display: docs/four-players.png (the first
# game's last picture), docs/result-screen.png and docs/help-screen.png.
# Builds into build/ with the options of scripts/test.sh, so neither
# rebuilds the other's work.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh screenshots
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAILS_TESTS=ON -DTRAILS_E2E=ON >/dev/null
cmake --build build -j2 --target readme_screenshots
./build/tests/e2e/readme_screenshots "$PWD/tests/golden/four_players.trails" docs
echo "made docs/four-players.png, docs/result-screen.png and docs/help-screen.png"
