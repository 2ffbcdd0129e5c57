#!/usr/bin/env bash
# Installs what is missing, builds in Release, and runs the benchmark:
# the plug-in's call beside the database's own work, and the probe alone,
# on SQLite and on a MariaDB server of its own (BENCH_MARIADB=0 leaves the
# server out). Arguments go to the program (--large adds the 1000000-row
# table; --help).
#
# The generated tables live on a memory file system (BENCH_DATA), so that
# the disk's latency, which is neither the plug-in's work nor the
# database's, does not drown the comparison; they are removed at the end
# unless BENCH_KEEP_DATA=1.
source "$(dirname "$0")/common.sh"

BENCH_BUILD_DIR="${BENCH_BUILD_DIR:-$PROJECT_ROOT/build-release}"
BENCH_DATA="${BENCH_DATA:-/dev/shm/editdb-bench-$(id -u)}"

BENCH_MARIADB="${BENCH_MARIADB:-1}"

ensure_packages "${BASE_PACKAGES[@]}"
[ "$BENCH_MARIADB" = 1 ] && ensure_packages mariadb-server mariadb-client odbc-mariadb
cmake -S "$PROJECT_ROOT" -B "$BENCH_BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DEDITDB_BUILD_TESTS=OFF >/dev/null
cmake --build "$BENCH_BUILD_DIR" -j "$(nproc)" --target editdb-bench

SERVERS="$PROJECT_ROOT/tests/providers/test-servers.sh"
STATE="$BENCH_DATA/servers.state"

# Removes only what the benchmark made there, in case BENCH_DATA holds more.
remove_tables() {
    rm -f "$BENCH_DATA"/gzs007-v*.db "$BENCH_DATA"/gzs007-v*.db.partial "$BENCH_DATA"/working-copy.db*
    rmdir "$BENCH_DATA" 2>/dev/null || true
}
clean_up() {
    [ "$BENCH_MARIADB" = 1 ] && bash "$SERVERS" stop "$STATE"
    [ "${BENCH_KEEP_DATA:-0}" = 1 ] || remove_tables
}
trap clean_up EXIT

mkdir -p "$BENCH_DATA"
mariadb=()
if [ "$BENCH_MARIADB" = 1 ]; then
    # The test suite's private server, in BENCH_DATA with the tables. Its
    # buffer pool holds the largest table and its copy, and its redo log a
    # whole update of it, so that neither is what the runs measure.
    TMPDIR="$BENCH_DATA" EDITDB_SKIP_SERVER_TESTS=0 \
        EDITDB_MARIADB_OPTIONS="--innodb-buffer-pool-size=2G --innodb-log-file-size=1G" \
        bash "$SERVERS" start "$STATE" mariadb
    mariadb=(--mariadb "$STATE")
fi
"$BENCH_BUILD_DIR/bin/editdb-bench" --data "$BENCH_DATA" "${mariadb[@]}" "$@"
