#!/usr/bin/env bash
# The data-access library's binary interface, which plug-ins built against
# an earlier release rely on, against the baseline kept in the repo.
#
#   scripts/abi.sh check [BUILD_DIR]    compare the built library with it
#   scripts/abi.sh update [BUILD_DIR]   write it anew (a deliberate break,
#                                       in the same commit as the soname's bump)
#
# BUILD_DIR (default build/) is a RelWithDebInfo build of the default
# preset: the interface is read from its debug information. The baseline is
# named after the soname, so a bumped soname needs a baseline of its own.
# check fails on anything abidiff reports other than additions: a symbol
# gone or changed (abidiff's exit bit 8, incompatible) or a type of the
# interface changed (bit 4). ELF only: the Windows DLLs are built from the
# same headers and are not checked.
source "$(dirname "$0")/common.sh"

mode="${1:-}"
build_dir="${2:-$BUILD_DIR}"
case "$mode" in check | update) ;; *) echo "usage: $0 check|update [BUILD_DIR]" >&2; exit 2 ;; esac

ensure_packages abigail-tools

library="$(find "$build_dir/lib" -maxdepth 1 -name 'libeditdb-dataaccess.so.*.*' -type f | head -n 1)"
[ -n "$library" ] || { echo "abi.sh: no built libeditdb-dataaccess.so in $build_dir/lib" >&2; exit 1; }
soname="$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')"
baseline="$PROJECT_ROOT/dataaccess/abi/$soname.abi"

# Public types only (those of the installed headers), and nothing that
# depends on where the tree was built.
describe_abi() {
    abidw --no-show-locs --no-comp-dir-path --no-corpus-path --drop-private-types --drop-undefined-syms \
        --type-id-style hash --headers-dir "$PROJECT_ROOT/dataaccess/include" "$library" |
        sed "s#path='$PROJECT_ROOT/#path='#"
}

if [ "$mode" = update ]; then
    describe_abi > "$baseline"
    echo "abi.sh: wrote $baseline"
    exit 0
fi

[ -f "$baseline" ] || {
    echo "abi.sh: no baseline for $soname: a new soname needs 'scripts/abi.sh update' in the same commit" >&2
    exit 1
}
current="$(mktemp)"
trap 'rm -f "$current"' EXIT
describe_abi > "$current"
status=0
abidiff --no-added-syms "$baseline" "$current" || status=$?
if [ "$status" -ne 0 ]; then
    echo "abi.sh: $soname changed incompatibly (abidiff exit status $status) against $baseline." >&2
    echo "abi.sh: keep the interface, or bump EDITDB_DATAACCESS_SOVERSION and run 'scripts/abi.sh update' in the same commit." >&2
    exit 1
fi
echo "abi.sh: $soname keeps the interface of $baseline"
