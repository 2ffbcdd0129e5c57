#!/bin/bash
# wine-run.sh PROGRAM [ARGUMENT...]: runs a Windows program under Wine; the
# Windows builds' test emulator. Under load Wine now and then fails to start
# a program at all: the program never runs, and Wine's launcher (start.exe)
# says "ShellExecuteEx failed" on its standard output. That failure alone is
# tried again, twice at most; whatever the program itself did is passed on
# as it came, its exit status included. The program's output is held until
# it ends, so that the launcher's words can be told from it.
set -uo pipefail
out=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$out" "$errors"' EXIT
for attempt in 1 2 3; do
    wine "$@" >"$out" 2>"$errors"
    status=$?
    if [ "$attempt" = 3 ] || ! grep -q '^ShellExecuteEx failed' "$out" "$errors"; then
        cat "$out"
        cat "$errors" >&2
        exit "$status"
    fi
    echo "wine-run.sh: Wine could not start $1; trying again" >&2
    sleep 1
done
