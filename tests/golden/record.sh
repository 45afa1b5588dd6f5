#!/bin/sh
# Records the golden runs again by playing the real game on a virtual X
# display with real key presses. Only needed when the rules of play change
# on purpose; check the new .expected files by eye before committing them.
#
# usage: tests/golden/record.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
xvfb_fd=$(mktemp)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$xvfb_fd" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$xvfb_fd"' EXIT
while [ ! -s "$xvfb_fd" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$xvfb_fd")"

hold() { xdotool keydown "$@"; sleep 0.15; xdotool keyup "$@"; }

# play NAME ANSWERS: starts the game recording to NAME.trails; the key
# presses follow on standard input of this function's caller.
start() {
    printf '%b' "$2" | "$build/trails" --record "$here/$1.trails" >/dev/null &
    game=$!
    until xdotool search --name '^trails$' >/dev/null 2>&1; do sleep 0.1; done
    sleep 0.5
    xdotool mousemove 100 100
}
finish() {
    hold Escape
    wait $game
    "$build/trails" --verify "$here/$1.trails" >"$here/$1.expected"
    cat "$here/$1.expected"
}

# One player: up into the border, Space, left into it, Esc on the result.
start one_player '1\n0\n0\n'
hold Up; sleep 5.5
hold space; sleep 0.5
hold Left; sleep 7
finish one_player

# Two players among obstacles: both steer, Enter, again; Esc.
start two_players_obstacles '2\n10\n40\n'
hold Right d; sleep 1; hold Down; sleep 1; hold w; sleep 7
hold Return; sleep 0.5
hold Left a; sleep 1; hold Up s; sleep 7
finish two_players_obstacles

# Four players: 1 and 2 head-on, both out in one frame; 3 up into the
# border; 4 wins standing. Space, then 3 and 4 run into each other's
# lines; Esc on the table.
start four_players '4\n0\n0\n'
hold Right a; sleep 2
hold KP_8; sleep 5
hold space; sleep 0.5
hold KP_6 j; sleep 3
hold Up; sleep 5
finish four_players
