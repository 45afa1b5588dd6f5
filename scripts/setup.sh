#!/bin/sh
# Installs, from Debian's packages, whatever is missing to build the game
# ("game"), to build it and run every test ("test"), to run the benchmark
# ("bench"), or to make and check the Debian package ("package"). Uses sudo
# when not root.
set -eu

packages="g++ make cmake pkg-config liballegro4-dev libxrandr-dev libxinerama-dev libsdl2-dev"
case "${1:-game}" in
test) packages="$packages libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind desktop-file-utils appstream man-db pngcheck libxml2-utils xdotool openbox wmctrl x11-utils x11-xkb-utils x11-xserver-utils" ;;
bench) packages="$packages pulseaudio libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind libbenchmark-dev libxdamage-dev xdotool" ;;
package) packages="$packages dpkg-dev file lintian" ;;
esac

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
echo "(with apt-get; on a fresh machine this takes a minute or two)"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
