#!/usr/bin/env bash
# Runs the bash completion of editdb-host in bash, as Tab would, for a few
# command lines of each kind, against the program of this build.
#   completion_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build_dir="$1" source_dir="$2"
helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "bash-completion is not installed: $helpers"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
touch shop.db libmyfix.so notes.txt

fail() { echo "FAILED: $*" >&2; exit 1; }

# complete WORD...: what Tab offers for the last word, one per line, sorted.
complete_words() {
    bash -c '
        source "$1"; source "$2"; shift 2
        compopt() { :; }   # only valid while bash itself is completing
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _editdb_host
        printf "%s\n" "${COMPREPLY[@]}"' \
        bash "$helpers" "$source_dir/completion/editdb-host.bash" "$@" | sort
}

host="$build_dir/bin/editdb-host"
check() {
    local expected="$1"; shift
    local actual
    actual="$(complete_words "$host" "$@")"
    [ "$actual" = "$expected" ] || fail "editdb-host $* offers:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
}

check $'--trace\n--transaction' --tr
check '--json' --js
# A plug-in: the names in the plug-in directory, then library files here.
check 'gzs007fix' gz
check $'libmyfix.so' libm
# A file after the options that take one; nothing after --text.
check 'shop.db' --backup sh
check '' --text sh
# The connection: a provider prefix or a file, then the provider's settings.
# bash splits words at ':', so what is offered is what follows it.
check $'sqlite:' gzs007fix sq
check 'shop.db' gzs007fix sh
check $'BusyTimeout=\nDatabase=\nMaxPageCount=' gzs007fix sqlite:
check 'Database=shop.db;BusyTimeout=' gzs007fix 'sqlite:Database=shop.db;Bu'
check 'Database=shop.db' gzs007fix 'sqlite:Database=sh'
check $'DSN=\nDatabase=\nDriver=' gzs007fix odbc:D
# A revert takes no plug-in: its first argument is the connection.
check 'shop.db' --revert fix.undo sh
echo "the completion offers what each command line needs"
