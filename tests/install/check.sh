#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, builds the consumer in this
# folder against it with find_package, and runs the consumer and the
# installed host program on real SQLite files.
#   check.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
build_dir="$1" source_dir="$2" cxx="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
plugin="$(find "$prefix" -name libgzs007fix.so)"
host="$prefix/bin/editdb-host"
[ "$(basename "$(dirname "$plugin")")" = editdb ] || fail "the plug-in is installed as $plugin, not in a directory editdb/"

# The package holds the development files alone: with the program and the
# plug-in removed from a copy of the tree, find_package still succeeds.
cp -a "$prefix" "$work/dev-only"
rm -r "$work/dev-only/bin" "$(dirname "${plugin/#$prefix/$work/dev-only}")"
cmake -S "$source_dir/tests/install" -B "$work/dev-build" -DCMAKE_PREFIX_PATH="$work/dev-only" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "find_package failed on the development files alone"

cmake -S "$source_dir/tests/install" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" -DEDITDB_PLUGIN_FILE="$plugin" \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null

# Everything the installed programs load comes from the installed tree.
for binary in "$work/build/consumer" "$host" "$plugin"; do
    resolved="$(ldd "$binary" | awk '/libeditdb-dataaccess/ { print $3 }')"
    case "$resolved" in
        "$prefix"/*) ;;
        *) fail "$binary loads libeditdb-dataaccess from '$resolved', not from $prefix" ;;
    esac
done

sqlite3 "$work/consumer.db" < "$source_dir/samples/gzs007.sql"
out="$("$work/build/consumer" "$work/consumer.db")"
expected=$'statements 3, rows changed 4\nrefused: no such column: nope'
[ "$out" = "$expected" ] || fail "consumer printed: $out"
target="$(sqlite3 "$work/consumer.db" "SELECT GZS007006 || ',' || SSSS014 FROM GZS007 WHERE GUID='A520000000000000GZU011011_013'")"
[ "$target" = "0,-1" ] || fail "consumer left the target row as $target"

sqlite3 "$work/host.db" < "$source_dir/samples/gzs007.sql"
before="$(sqlite3 "$work/host.db" 'SELECT * FROM GZS007')"
out="$("$host" --dry-run "$plugin" "$work/host.db")" || fail "installed host exited $?: $out"
grep -qx 'outcome     dry run, rolled back: 4 rows matched, 3 changed; the database is unchanged' <<<"$out" \
    || fail "installed host printed: $out"
[ "$(sqlite3 "$work/host.db" 'SELECT * FROM GZS007')" = "$before" ] || fail "the dry run changed the table"

# Moved whole, the tree still finds its plug-in by name from the program's place.
mv "$prefix" "$work/moved"
out="$("$work/moved/bin/editdb-host" --dry-run gzs007fix "$work/host.db")" || fail "moved host exited $?: $out"
grep -qx "plug-in     $work/moved/.*/editdb/libgzs007fix.so" <<<"$out" || fail "moved host printed: $out"
mv "$work/moved" "$prefix"
echo "installed tree: consumer and host ran from $prefix"
