#!/bin/sh
# Sets up what is missing, makes a release build and measures the game: the
# table of pacing and cost figures beside their targets, the size and the
# --verify time of a ten-minute replay, the computer players' tournament
# (COMPUTER_GAMES games per pairing, 1000) with their cost, then a soak of 100,000 headless games
# with its games per second, the game ended at random moments in every way a
# desktop or a shell ends it (STRESS_ROUNDS, 200), and one long randomly
# played run with its memory (LONG_RUN_SECONDS, 1800). With FUZZ_SECONDS set,
# the console dialogue is also fuzzed for that long.
# TRAILS_BENCH_ONLY=latency, pads, sound or logic measures only that part of the
# table (key latency; game controllers; sound through the disk driver and a
# PulseAudio server of its own; the game logic, snapshots and rollback) and
# stops there. The page's figures in a headless chromium follow the replay's.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh bench

# The games played here are recorded like any other run: into a folder of
# their own, so that the player's last run is kept.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
export XDG_STATE_HOME="$state"

cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DTRAILS_TESTS=ON -DTRAILS_E2E=ON \
    -DTRAILS_BENCHMARKS=ON >/dev/null
cmake --build build-release -j2 --target trails_benchmark pad_preload replay_benchmark computer_tournament soak endings_stress \
    long_run net_soak relay >/dev/null

./build-release/bench/trails_benchmark
[ -n "${TRAILS_BENCH_ONLY:-}" ] && exit 0
./build-release/bench/replay_benchmark build-release/ten-minutes.trails
echo
# The page in a headless chromium: what it transfers, its first picture,
# its frame rate and a key's time to the canvas.
./scripts/web.sh >/dev/null
node bench/web_game.js build-web
echo
# The computers on three maps: open, the game's usual obstacles, and crowded.
for map in "--obstacles 0 --size 40" "--obstacles 10 --size 40" "--obstacles 30 --size 60"; do
    # shellcheck disable=SC2086 # the map's options are meant to split
    ./build-release/bench/computer_tournament $map "${COMPUTER_GAMES:-1000}"
done
echo
./build-release/tests/soak/soak 100000 1
echo
# Online play through the relay at 100 ms round trip and 2 % loss: three
# machines at the game's pace (stalls, holds, traffic, how soon another
# machine's turn is known), then about 200 games of three machines between
# processes as fast as the stall rule lets them, for mismatches.
./build-release/tests/net/net_soak 1800 30 --machines 3
./build-release/tests/net/net_soak "${NET_FRAMES:-19000}" 0 --machines 3 --processes --seed 11
TRAILS_BENCH_ONLY=online ./build-release/bench/trails_benchmark
echo
./build-release/bench/endings_stress "${STRESS_ROUNDS:-200}"
echo
./build-release/bench/long_run "${LONG_RUN_SECONDS:-1800}"

if [ -n "${FUZZ_SECONDS:-}" ]; then
    CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAILS_SANITIZE=ON \
        -DTRAILS_E2E=OFF -DTRAILS_FUZZ=ON >/dev/null
    cmake --build build-sanitize -j2 --target dialogue_fuzz >/dev/null
    mkdir -p build-sanitize/tests/fuzz/corpus
    ./build-sanitize/tests/fuzz/dialogue_fuzz -max_total_time="$FUZZ_SECONDS" -timeout=5 -print_final_stats=1 \
        build-sanitize/tests/fuzz/corpus tests/fuzz/corpus
fi
