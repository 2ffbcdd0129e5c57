#!/usr/bin/env bash
# The Windows build's programs, run under Wine, set beside the Linux build's
# on copies of the same SQLite database: the same reports (times aside),
# the same exit statuses, the same database afterwards.
#
#   check.sh CHECK WINDOWS_BIN LINUX_BIN SAMPLE_SQL
#
# CHECK is one of: exports, same-as-linux, undo-revert, odbc. WINDOWS_BIN is
# the Windows build's bin/ (editdb-host.exe, gzs007fix.dll, the DLLs),
# LINUX_BIN the Linux build's bin/ (its plug-in in ../lib/editdb). Wine is run as
# `wine` with the WINEPREFIX that scripts/windows.sh sets up.
set -euo pipefail
check="$1" win_bin="$(cd "$2" && pwd)" linux_bin="$(cd "$3" && pwd)" sample="$4"
linux_plugin="$linux_bin/../lib/editdb/libgzs007fix.so"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAILED: $*" >&2; exit 1; }

fresh() { rm -f "$1"; sqlite3 "$1" <"$sample"; }
dump() { sqlite3 "$1" .dump; }
# Times differ from run to run, and each side names its own libraries (the
# plug-in by the absolute path it loaded, in its system's form).
masked() {
    sed -E -e 's/ +[0-9]+\.[0-9]{3} m?s  / TIME  /' \
        -e 's#"microseconds": [0-9]+#"microseconds": N#' -e 's#"started": "[^"]*"#"started": T#' \
        -e 's#[^ "]*(libgzs007fix\.so|gzs007fix\.dll)#PLUGIN#g' \
        -e 's#[^ "]*(libeditdb-dataaccess\.so[.0-9]*|editdb-dataaccess\.dll)#DATAACCESS#g'
}

# run SIDE OUT ARG...: runs the SIDE's host (linux or windows) with ARG,
# @plugin standing for that side's plug-in; leaves OUT.out, OUT.err, OUT.status.
run() {
    local side="$1" out="$2"; shift 2
    local args=() arg
    for arg in "$@"; do
        case "$arg" in
        @plugin) [ "$side" = linux ] && args+=("$linux_plugin") || args+=("$win_bin/gzs007fix.dll") ;;
        @dataaccess) [ "$side" = linux ] && args+=("$linux_bin/../lib/libeditdb-dataaccess.so") || args+=("$win_bin/editdb-dataaccess.dll") ;;
        *) args+=("$arg") ;;
        esac
    done
    local status=0
    if [ "$side" = linux ]; then
        "$linux_bin/editdb-host" "${args[@]}" >"$out.out" 2>"$out.err" || status=$?
    else
        wine "$win_bin/editdb-host.exe" "${args[@]}" >"$out.out" 2>"$out.err" || status=$?
    fi
    echo "$status" >"$out.status"
}

# same NAME SETUP ARG...: both sides on fresh copies of the sample, SETUP
# (SQL) run on each first; reports, messages, statuses and tables must agree.
same() {
    local name="$1" setup="$2"; shift 2
    fresh linux.db; fresh windows.db
    if [ -n "$setup" ]; then sqlite3 linux.db "$setup"; sqlite3 windows.db "$setup"; fi
    run linux linux "${@//@db/linux.db}"
    run windows windows "${@//@db/windows.db}"
    [ "$(cat linux.status)" = "$(cat windows.status)" ] \
        || fail "$name: exit status $(cat windows.status) on Windows, $(cat linux.status) on Linux"$'\n'"$(cat windows.err)"
    local side
    for side in out err; do
        local expected actual
        expected="$(masked <"linux.$side" | sed 's/linux\.db/DB/g')"
        actual="$(masked <"windows.$side" | sed 's/windows\.db/DB/g')"
        [ "$actual" = "$expected" ] || fail "$name: standard ${side/err/error} differs"$'\n'"Windows:"$'\n'"$actual"$'\n'"Linux:"$'\n'"$expected"
    done
    [ "$(dump windows.db)" = "$(dump linux.db)" ] || fail "$name: the tables differ afterwards"
    echo "ok: $name (exit $(cat windows.status))"
}

locked="CREATE TRIGGER keep_target BEFORE UPDATE OF GZS007006 ON GZS007 BEGIN SELECT RAISE(ABORT, 'GZS007006 is locked'); END;"

case "$check" in
exports)
    # One export, under its plain name; i686 is a PE32 DLL, x86_64 a PE32+ one.
    for objdump in /usr/bin/*-w64-mingw32-objdump; do
        "$objdump" -f "$win_bin/gzs007fix.dll" >/dev/null 2>&1 && break
    done
    exports="$("$objdump" -p "$win_bin/gzs007fix.dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
        sed -n -E 's/^[[:space:]]*\[ *[0-9]+\] //p')"
    [ "$exports" = "Exec_EditDb" ] || fail "gzs007fix.dll exports: $exports"
    format="$("$objdump" -f "$win_bin/gzs007fix.dll" | sed -n 's/^.*file format //p')"
    case "$format" in pei-i386 | pei-x86-64) ;; *) fail "gzs007fix.dll is $format" ;; esac
    echo "ok: gzs007fix.dll ($format) exports Exec_EditDb alone"
    ;;
same-as-linux)
    same "applied" "" @plugin @db
    same "dry run" "" --dry-run @plugin @db
    same "rows listed on a real run" "" --rows --transaction @plugin @db
    same "refused, rolled back" "$locked" --transaction @plugin @db
    same "refused, part applied" "$locked" @plugin @db
    same "JSON report" "" --json --dry-run @plugin @db
    same "option value taken for an option" "" --text --dry-run @plugin @db
    same "misspelt sqlite: setting" "" @plugin "sqlite:Database=@db;MaxPageCounts=4"
    same "missing database" "" @plugin missing.db
    same "plug-in without the export" "" @dataaccess @db
    ;;
undo-revert)
    fresh windows.db
    original="$(dump windows.db)"
    run windows undo --undo-file fix.undo "$win_bin/gzs007fix.dll" windows.db
    [ "$(cat undo.status)" = 0 ] || fail "the run with an undo file: exit $(cat undo.status)"$'\n'"$(cat undo.err)"
    [ "$(dump windows.db)" != "$original" ] || fail "the run changed nothing"
    run windows revert --revert fix.undo windows.db
    [ "$(cat revert.status)" = 0 ] || fail "the revert: exit $(cat revert.status)"$'\n'"$(cat revert.err)"
    [ "$(dump windows.db)" = "$original" ] || fail "the revert did not give the database back"
    run windows again --revert fix.undo windows.db
    [ "$(cat again.status)" = 1 ] || fail "a second revert: exit $(cat again.status), expected 1 (conflicts)"
    echo "ok: undo file and revert"
    ;;
odbc)
    # Wine's odbc32 hands the calls to the machine's unixODBC and its SQLite3
    # driver, which reads Unix paths.
    fresh linux.db; fresh windows.db
    run linux linux --transaction @plugin "odbc:Driver={SQLite3};Database=$work/linux.db"
    run windows windows --transaction "$win_bin/gzs007fix.dll" "odbc:Driver={SQLite3};Database=$work/windows.db"
    [ "$(cat windows.status)" = 0 ] || fail "through ODBC: exit $(cat windows.status)"$'\n'"$(cat windows.err)"
    [ "$(dump windows.db)" = "$(dump linux.db)" ] || fail "through ODBC: the tables differ"
    [ "$(grep '^outcome' windows.out)" = "$(grep '^outcome' linux.out)" ] || fail "through ODBC: $(grep '^outcome' windows.out)"
    echo "ok: through ODBC"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
