#!/bin/sh
# ./scripts/play.sh --help answers at once, without setting up or building
# anything, and lists the game's options exactly as trails --help does.
#
# usage: play_help_test.sh SOURCE_FOLDER TRAILS_BINARY
set -eu
source_folder=$1 trails=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy of the scripts alone: with no CMakeLists.txt beside them, any
# attempt to build would fail, and apt-get and cmake are stand-ins that
# record being called.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_folder/scripts/play.sh" "$source_folder/scripts/setup.sh" "$work/tree/scripts/"
for tool in apt-get cmake sudo dpkg-query; do
    printf '#!/bin/sh\necho called >>"%s/called"\nexit 1\n' "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done
for option in --help -h; do
    PATH="$work/bin:$PATH" sh "$work/tree/scripts/play.sh" --players 2 "$option" >"$work/out" 2>&1 ||
        { echo "FAIL: play.sh $option failed: $(cat "$work/out")"; exit 1; }
    [ ! -e "$work/called" ] || { echo "FAIL: play.sh $option set up or built something"; exit 1; }
    [ ! -e "$work/tree/build-play" ] || { echo "FAIL: play.sh $option made build-play/"; exit 1; }
done
sed -n '/^Options:/,/^$/p' "$work/out" >"$work/play-options"
"$trails" --help | sed -n '/^Options:/,/^$/p' >"$work/game-options"
[ -s "$work/game-options" ] || { echo "FAIL: trails --help has no Options section"; exit 1; }
if ! diff -u "$work/game-options" "$work/play-options"; then
    echo "FAIL: play.sh --help lists other options than trails --help"
    exit 1
fi
echo "play.sh --help answered without building, with the game's options"
