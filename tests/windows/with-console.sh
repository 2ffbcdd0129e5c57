#!/bin/bash
# with-console.sh PROGRAM [ARGUMENT...]: runs PROGRAM (wine and a Windows
# program) with a pseudo-terminal as its standard input, so that Wine gives
# the program a console, as a user's command prompt has. Its standard output
# and error stay this script's own; its exit status is this script's.
set -euo pipefail
command=$(printf '%q ' "$@")
# script(1) runs the command on the terminal it makes and copies the
# terminal's output (Wine's console drawing, nothing of the program's) to
# its own standard output: that goes nowhere.
exec script --quiet --return --command "$command >&3 2>&4 3>&- 4>&-" /dev/null 3>&1 4>&2 >/dev/null </dev/null
