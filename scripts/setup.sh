#!/bin/sh
# Installs, from Debian's packages, whatever is missing to build the game
# ("game"), to build it and run every test ("test"), to run the benchmark
# ("bench"), to make and check the Debian package ("package"), or to make
# the README's screenshots ("screenshots"). Uses sudo when not root.
#
# A freshly booted Debian or Ubuntu often runs unattended upgrades, which
# hold apt's locks for minutes: the set-up waits for them (up to
# TRAILS_APT_WAIT seconds, ten minutes by default) instead of failing, and
# says so once.
set -eu

packages="g++ make cmake pkg-config liballegro4-dev libxrandr-dev libxinerama-dev libsdl2-dev libenet-dev"
case "${1:-game}" in
test) packages="$packages libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind desktop-file-utils appstream man-db pngcheck libxml2-utils xdotool openbox wmctrl x11-utils x11-xkb-utils x11-xserver-utils emscripten nodejs chromium python3" ;;
bench) packages="$packages pulseaudio pulseaudio-utils libgtest-dev xvfb libx11-dev libxtst-dev clang libclang-rt-dev valgrind libbenchmark-dev libxdamage-dev xdotool" ;;
web) packages="cmake emscripten nodejs python3" ;;
package) packages="$packages dpkg-dev file lintian" ;;
screenshots) packages="$packages libgtest-dev xvfb libx11-dev libxtst-dev zlib1g-dev" ;;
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

wait_seconds=${TRAILS_APT_WAIT:-600}
# apt's and dpkg's lock files; the tests name others.
locks=${TRAILS_APT_LOCKS:-"/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"}
said=""

# True while another program holds one of the lock files, as the kernel's
# list of held locks shows them (lslocks, of util-linux, which every Debian
# and Ubuntu has).
lock_held() {
    held=$(lslocks --noheadings --raw --output PATH 2>/dev/null) || return 1
    for f in $locks; do
        printf '%s\n' "$held" | grep -qxF "$f" && return 0
    done
    return 1
}

# Says once that the set-up waits for another package manager.
say_waiting() {
    if [ -z "$said" ]; then
        echo "waiting for another package manager to finish (a machine just started often runs unattended upgrades) …"
        said=yes
    fi
}

# apt-get with the lock timeout, so that apt waits for dpkg's lock itself
# (quietly, with -qq). The lists' lock of `update` is not covered by that
# option: a lock held before the call is waited for here, and a call
# refused by a lock taken meanwhile is made again until the time is up.
apt_get() {
    deadline=$(($(date +%s) + wait_seconds))
    while :; do
        if lock_held; then
            say_waiting
            while lock_held && [ "$(date +%s)" -lt "$deadline" ]; do
                sleep 1
            done
        fi
        errors=$(mktemp)
        status=0
        $as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$wait_seconds" "$@" 2>"$errors" ||
            status=$?
        if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$errors" && [ "$(date +%s)" -lt "$deadline" ]; then
            rm -f "$errors"
            say_waiting
            sleep 1
            continue
        fi
        grep -v "Waiting for cache lock" "$errors" >&2 || true
        rm -f "$errors"
        return "$status"
    done
}

apt_get update -qq
apt_get install -y -qq --no-install-recommends $missing >/dev/null
