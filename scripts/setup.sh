#!/bin/sh
# Installs, from Debian's packages, whatever is missing to build the game
# ("game"), to build it and run every test ("test"), or to run the benchmark
# ("bench"). Uses sudo when not root.
set -eu

packages="g++ make cmake pkg-config liballegro4-dev"
case "${1:-game}" in
test) packages="$packages libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind" ;;
bench) packages="$packages libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind libbenchmark-dev libxdamage-dev" ;;
esac

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi
$as_root apt-get update -qq
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
