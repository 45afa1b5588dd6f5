#!/bin/sh
# One golden run: `trails --verify REPLAY` must print EXPECTED exactly and
# exit with STATUS.
#
# usage: check.sh TRAILS REPLAY EXPECTED STATUS
set -u
out=$("$1" --verify "$2" 2>&1)
status=$?
if [ "$status" -ne "$4" ]; then
    echo "exit status $status, expected $4"
    printf '%s\n' "$out"
    exit 1
fi
printf '%s\n' "$out" | diff -u "$3" -
