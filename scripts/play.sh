#!/bin/sh
# Sets up what is missing, builds the game into build-play/ and starts it
# with the options given. build-play/ is the game's alone, so switching
# between this and scripts/test.sh (build/) rebuilds nothing.
set -eu
cd "$(dirname "$0")/.."

# Answered at once, before anything is installed or built. The options are
# the game's own (tests/scripts/play_help_test.sh keeps them the same).
for arg in "$@"; do
    case $arg in
    -h | --help)
        cat <<'HELP'
usage: ./scripts/play.sh [OPTION]...
Installs what is missing (apt-get), builds the game into build-play/ and
starts it with these options; without them it asks three questions.

Options:
  --menu          open the window on the start screen instead of asking on the
                  console; the options below preselect its choices
  --players N     number of players, 1 to 4 (else asked on the console)
  --obstacles N   obstacles per 100x100 area, 0 to 100 (else asked)
  --size N        obstacle size, 0 to 100 (else asked)
  --computers N   the last N players are played by the computer, 0 to the
                  number of players (all of them: a game that plays itself)
  --level L       how well computer players play: easy, normal (the default)
                  or hard
  --fullscreen    start in fullscreen (F11 switches)
  --mute          start with sound off (M switches)
  --record FILE   record the run to FILE instead of the state folder
  --host          open an online game on UDP port 4747 (others join it); the
                  lobby lists who has joined, Enter starts the run
  --join HOST[:PORT]  join the online game HOST opened; with --host or
                  --join, --players and --computers count this machine's
                  players, and the host's --obstacles and --size make the map
  --port N        the UDP port to host on, or to join when HOST has none (with
                  --menu: for the start screen's online play)
  --replay FILE   show a recorded run
  --replay-last   show the last run that ended
  --verify FILE   replay a recorded run without a display and check it
  -h, --help      show this help
  -V, --version   show the version

Keys, files and exit statuses: build-play/trails --help once built, or
man trails once installed.
HELP
        exit 0
        ;;
    esac
done

./scripts/setup.sh game
if [ ! -f build-play/CMakeCache.txt ]; then
    echo "building trails into build-play/ (the first build takes about a minute) …"
else
    echo "building trails …"
fi
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DTRAILS_TESTS=OFF >/dev/null
cmake --build build-play -j2 --target trails
echo
exec ./build-play/trails "$@"
