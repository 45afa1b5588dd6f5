#!/bin/sh
# Runs the end-to-end tests ROUNDS times in a row (5 unless given) with both
# cores kept busy by two CPU hogs, to show that no test depends on how
# loaded the machine is. Expects a build in build/ (./scripts/test.sh makes
# one). The hogs are ended by their process ids, whatever happens.
set -u
cd "$(dirname "$0")/.."
rounds="${1:-5}"
yes >/dev/null &
hog1=$!
yes >/dev/null &
hog2=$!
trap 'kill "$hog1" "$hog2" 2>/dev/null' EXIT INT TERM
failed=0
round=1
while [ "$round" -le "$rounds" ]; do
    echo "== round $round of $rounds, load: $(cut -d' ' -f1-3 /proc/loadavg)"
    if ! (cd build && ctest -L e2e -j2 --output-on-failure); then
        failed=$((failed + 1))
    fi
    round=$((round + 1))
done
echo "== $failed of $rounds rounds had a failure"
[ "$failed" -eq 0 ]
