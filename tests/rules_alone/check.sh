#!/bin/sh
# Builds the rules and their unit tests where no window library, SDL or X
# header can be included and none of their libraries is linked, then runs
# the tests. First argument: the build folder to use.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
# Each poisoned header stops a build that includes it.
for header in allegro.h SDL2/SDL.h X11/Xlib.h; do
    grep -q '#error' "$here/poisoned/$header"
done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
"$build/rules_tests"
