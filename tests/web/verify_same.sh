#!/bin/sh
# The verifier built for node must say what the game says: for every golden
# run, and for files that cannot be read (damaged, truncated, empty, a
# folder, a FIFO, missing), `node trails-verify.js FILE` and
# `trails --verify FILE` must print the same lines on stdout and on stderr
# and exit with the same status.
#
# usage: verify_same.sh TRAILS TRAILS_VERIFY_JS GOLDEN_FOLDER WORK_FOLDER
set -u
trails=$1
verifier=$2
golden=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# The unreadable files, made from a golden run. Each must be refused (2)
# by the game itself, or the case shows nothing.
sample=$(ls "$golden"/*.trails | head -n 1)
cp "$sample" damaged.trails
printf '\125' | dd of=damaged.trails bs=1 seek=40 conv=notrunc 2>/dev/null
head -c 50 "$sample" > truncated.trails
: > empty.trails
mkdir folder.trails
mkfifo fifo.trails
unreadable="damaged.trails truncated.trails empty.trails folder.trails fifo.trails missing.trails"

failed=0
compare() {
    name=$1
    expect_unreadable=$2
    "$trails" --verify "$name" >native.out 2>native.err
    native=$?
    # A FIFO that the verifier waited on would hang: the test's time-out ends it.
    node "$verifier" "$name" >node.out 2>node.err
    nodes=$?
    if [ "$expect_unreadable" = yes ] && [ "$native" -ne 2 ]; then
        echo "$name: the game itself exits $native, not 2: the case checks nothing"
        failed=1
    fi
    if [ "$native" -ne "$nodes" ]; then
        echo "$name: exit status $native natively, $nodes in node"
        failed=1
    fi
    if ! diff -u native.out node.out >diff.out; then
        echo "$name: stdout differs (- the game, + node):"
        cat diff.out
        failed=1
    fi
    if ! diff -u native.err node.err >diff.out; then
        echo "$name: stderr differs (- the game, + node):"
        cat diff.out
        failed=1
    fi
    echo "$name: status $native, $(wc -l <native.out) lines out, $(wc -l <native.err) lines err"
}

for run in "$golden"/*.trails; do
    compare "$run" no
done
for name in $unreadable; do
    compare "$name" yes
done
exit $failed
