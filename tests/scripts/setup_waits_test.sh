#!/bin/sh
# scripts/setup.sh against a package manager that holds its locks: it must
# wait and say so once, never fail with "Could not get lock". apt-get, sudo
# and dpkg-query are stand-ins that log what they were asked; the lock is a
# real lock on a file of the test's own, held by flock as another program
# would hold apt's.
#
# usage: setup_waits_test.sh SOURCE_FOLDER
set -eu
source_folder=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
lock=$work/lock-frontend
touch "$lock"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
# apt-get as apt 2.x behaves: install waits for the lock when given
# DPkg::Lock::Timeout and fails at once without it; update fails at once
# whenever the lock is held. REFUSE_ONCE makes the first update fail as if
# the lock had been taken just before it.
cat >"$work/bin/apt-get" <<STUB
#!/bin/sh
held() { lslocks --noheadings --raw --output PATH | grep -qxF "$lock"; }
waits=no
case " \$* " in *" DPkg::Lock::Timeout="*) waits=yes ;; esac
case " \$* " in *" update "*) waits=no ;; esac
if [ -n "\${REFUSE_ONCE:-}" ] && [ ! -e "$work/refused" ]; then
    touch "$work/refused"
    echo "E: Could not get lock $lock. It is held by process 1 (apt-get)" >&2
    exit 100
fi
if [ \$waits = yes ]; then
    while held; do sleep 0.1; done
elif held; then
    echo "E: Could not get lock $lock. It is held by process 1 (apt-get)" >&2
    exit 100
fi
echo "\$*" >>"$work/apt.log"
STUB
chmod +x "$work/bin/"*

run_setup() {
    status=0
    PATH="$work/bin:$PATH" TRAILS_APT_LOCKS="$lock" sh "$source_folder/scripts/setup.sh" game >"$work/out" 2>&1 ||
        status=$?
}

check() {
    name=$1
    [ "$status" -eq 0 ] || fail "$name: set-up ended with status $status: $(cat "$work/out")"
    said=$(grep -c "waiting for another package manager" "$work/out" || true)
    [ "$said" -eq 1 ] || fail "$name: the wait is said $said times: $(cat "$work/out")"
    ! grep -q "Could not get lock" "$work/out" || fail "$name: apt's lock error reached the user"
    grep -q "^-o DPkg::Lock::Timeout=[0-9]* update" "$work/apt.log" || fail "$name: no update with the lock timeout"
    grep -q "^-o DPkg::Lock::Timeout=[0-9]* install .*liballegro4-dev" "$work/apt.log" ||
        fail "$name: no install with the lock timeout"
}

# Another package manager holds the lock from the start until the set-up
# has said that it waits (a minute at most, should it never say so): held
# for a fixed time instead, a busy machine could reach the look only after
# the lock had gone.
flock "$lock" timeout 60 sh -c "until grep -q 'waiting for another package manager' '$work/out' 2>/dev/null; do sleep 0.05; done" &
holder=$!
until lslocks --noheadings --raw --output PATH | grep -qxF "$lock"; do sleep 0.05; done
run_setup
wait "$holder" || true  # 124 when the set-up never said it waits: check says so
check "lock held at the start"

# The lock is taken between the look and apt's own start: apt refuses once.
rm -f "$work/apt.log"
export REFUSE_ONCE=1
run_setup
unset REFUSE_ONCE
check "lock taken meanwhile"

[ "$failures" -eq 0 ] || exit 1
echo "set-up waited for the lock and said so once"
