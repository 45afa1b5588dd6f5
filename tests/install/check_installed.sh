#!/bin/sh
# Installs the build into a temporary folder, as `cmake --install` would for
# a user or a packager, and checks what lands there with the validators a
# desktop and a distribution use: every file in its place, the desktop entry
# (desktop-file-validate), the AppStream metadata (appstreamcli), the manual
# page (man --warnings), the icons (pngcheck, xmllint), and one version in
# the program, the manual page, the metadata and the changelog.
#
# usage: check_installed.sh BUILD_FOLDER APP_ID VERSION
set -eu
build=$1 id=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Runs a validator; any output at all (warnings included) counts as a failure.
clean() {
    out=$("$@" 2>&1) || { fail "$* exited with status $?"; }
    [ -z "$out" ] || fail "$*:
$out"
}

cmake --install "$build" --prefix "$root/usr" >/dev/null
usr=$root/usr
desktop=$usr/share/applications/$id.desktop
metainfo=$usr/share/metainfo/$id.metainfo.xml
manpage=$usr/share/man/man6/trails.6.gz

for f in games/trails share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/man/man6/trails.6.gz share/doc/trails/copyright \
    share/doc/trails/changelog.gz share/icons/hicolor/scalable/apps/trails.svg \
    share/icons/hicolor/16x16/apps/trails.png share/icons/hicolor/32x32/apps/trails.png \
    share/icons/hicolor/48x48/apps/trails.png share/icons/hicolor/64x64/apps/trails.png \
    share/icons/hicolor/128x128/apps/trails.png share/icons/hicolor/256x256/apps/trails.png; do
    [ -f "$usr/$f" ] || fail "missing $f"
done
[ -x "$usr/games/trails" ] || fail "games/trails is not executable"
[ -f "$usr/share/doc/trails/README" ] || [ -f "$usr/share/doc/trails/README.gz" ] || fail "missing share/doc/trails/README"
[ "$failures" -eq 0 ] || exit 1

# Desktop entry: valid, and every command in it (the main one and each
# action's) is one the installed program accepts. Appending --version makes
# the program check the options and exit at once.
clean desktop-file-validate "$desktop"
grep -q '^StartupWMClass=trails$' "$desktop" || fail "desktop entry: StartupWMClass is not the window's class"
grep -q '^Icon=trails$' "$desktop" || fail "desktop entry: Icon is not the installed icon"
grep '^Exec=' "$desktop" | sed 's/^Exec=//' | while read -r program args; do
    [ "$program" = trails ] || { echo "FAIL: desktop entry starts '$program', not trails"; exit 1; }
    # shellcheck disable=SC2086  # the arguments split as the desktop splits them
    got=$("$usr/games/trails" $args --version 2>&1) || { echo "FAIL: 'trails $args' is refused: $got"; exit 1; }
done || failures=$((failures + 1))

# AppStream metadata: valid, pointing at the desktop entry, with this version.
if ! out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || echo "$out" | grep -q '^[EWI]:'; then
    fail "appstreamcli validate: $out"
fi
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "metainfo: the launchable is not $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"

# The doc folder as Debian's policy asks: every file but the copyright
# larger than 4 kB compressed, and the players' README saying how to play,
# which keys and where the runs are.
doc=$usr/share/doc/trails
for f in "$doc"/*; do
    case $f in *.gz | */copyright) continue ;; esac
    [ "$(stat -c %s "$f")" -le 4096 ] || fail "$f is larger than 4 kB and not compressed"
done
readme=$(cat "$doc/README" 2>/dev/null || gzip -dc "$doc/README.gz")
for words in "How many players?" "arrow keys" "F11" "runs/" "--replay-last"; do
    echo "$readme" | grep -qF -- "$words" || fail "the players' README does not mention $words"
done
# The metainfo keeps no developer's comment.
! grep -q '<!--' "$metainfo" || fail "metainfo: a comment is left in it"

# Manual page: no warning from man or groff on a terminal of 80 columns or
# a narrower one, the version in its footer, and every long option of
# --help described.
for width in 80 70; do
    warnings=$(MANWIDTH=$width man --warnings -l "$manpage" 2>&1 >/dev/null) || fail "man -l $manpage failed"
    [ -z "$warnings" ] || fail "manual page at $width columns: $warnings"
done
text=$(MANWIDTH=80 man -l "$manpage" 2>/dev/null)
echo "$text" | grep -q "trails $version" || fail "manual page: not version $version"
echo "$text" | grep -q "trails/runs/" || fail "manual page: it does not say where the runs are"
for option in $("$usr/games/trails" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    echo "$text" | grep -q -- "$option" || fail "manual page: $option is not described"
done

# Icons: well-formed files of the sizes their folders name.
for size in 16 32 48 64 128 256; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/trails.png
    check=$(pngcheck "$png" 2>&1) || fail "pngcheck: $check"
    echo "$check" | grep -q "(${size}x${size}," || fail "$png is not ${size}x${size}: $check"
done
clean xmllint --noout "$usr/share/icons/hicolor/scalable/apps/trails.svg"

# One version everywhere.
[ "$("$usr/games/trails" --version)" = "trails $version" ] || fail "trails --version does not say trails $version"
gzip -dc "$usr/share/doc/trails/changelog.gz" | head -1 | grep -q "^trails ($version) " ||
    fail "changelog: the latest entry is not $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed tree checked: $(cd "$usr" && find . -type f | wc -l) files"
