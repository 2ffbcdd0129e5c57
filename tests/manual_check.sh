#!/usr/bin/env bash
# Every option --help names is in the manual page, and every option the
# manual page names is one --help knows: the two are kept in step.
#   manual_check.sh HOST MANUAL_SOURCE
set -euo pipefail
host="$1" manual="$2"

options() { grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }

from_help="$("$host" --help | options)"
# The manual's markup (*--rows*, _FILE_) aside, as a reader sees it.
from_manual="$(sed -e 's/[*_]//g' "$manual" | options)"
[ -n "$from_help" ] || { echo "FAILED: --help names no option" >&2; exit 1; }
if [ "$from_help" != "$from_manual" ]; then
    echo "FAILED: --help and the manual page name different options:" >&2
    diff <(echo "$from_help") <(echo "$from_manual") | sed -n 's/^</  only in --help:/p; s/^>/  only in the manual:/p' >&2
    exit 1
fi
echo "--help and the manual page name the same $(wc -l <<<"$from_help") options"
