/* editdb-bench-capture-floor: the least that a record of the changed rows
 * can cost on SQLite, straight on its C API, for editdb-bench to set beside
 * the data-access layer's record.
 *
 *   editdb-bench-capture-floor DATABASE FLAG_UPDATE PROBE TARGET_UPDATE
 *
 * Opens DATABASE as the layer does, reads its schema (not timed), then
 * times: a session attached to every table, the three statements as the
 * plug-in sends them (given by the benchmark, so that both sides run the
 * very same texts), the changeset taken, and every old and new value in it
 * read once. Prints one line as the benchmark's capture child does:
 * nanoseconds, peak resident KiB, the growth of that peak across the timed
 * window, the number of changes read and the processor nanoseconds, then
 * the bytes of text and blob values read (printed so that the reading
 * cannot be dropped as work whose result is unused). Exits 1, saying why
 * on stderr, when anything fails. */

#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char* program = "editdb-bench-capture-floor";

static void fail(sqlite3* db, const char* doing, int rc) {
    fprintf(stderr, "%s: %s failed: %s\n", program, doing, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    exit(1);
}

/* VmHWM from /proc/self/status, in KiB: this process's peak resident set. */
static long peak_resident_kib(void) {
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    if (!status) fail(NULL, "reading /proc/self/status", SQLITE_CANTOPEN);
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmHWM:", 6) == 0) kib = strtol(line + 6, NULL, 10);
    fclose(status);
    if (kib < 0) fail(NULL, "finding VmHWM in /proc/self/status", SQLITE_NOTFOUND);
    return kib;
}

static long long clock_ns(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = NULL;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &statement, NULL);
    if (rc != SQLITE_OK) fail(db, sql, rc);
    return statement;
}

/* Steps `sql` to its end and finalizes it. */
static void run(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = prepare(db, sql);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) fail(db, sql, rc);
}

/* As the plug-in does: the probe is stepped once and reset (the layer
 * finalizes its query before the next statement, so that no read is
 * pending), the target updated if it found a row, the probe finalized
 * last. */
static void run_correction(sqlite3* db, const char* flag_update, const char* probe_sql, const char* target_update) {
    sqlite3_stmt* probe;
    int rc;
    run(db, flag_update);
    probe = prepare(db, probe_sql);
    rc = sqlite3_step(probe);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, probe_sql, rc);
    sqlite3_reset(probe);
    if (rc == SQLITE_ROW) run(db, target_update);
    sqlite3_finalize(probe);
}

/* Reads one value as a reader of the record must: its type, and its bytes
 * for text and blobs (their lengths are summed so that nothing is skipped). */
static long long touch(sqlite3_value* value) {
    switch (value ? sqlite3_value_type(value) : SQLITE_NULL) {
    case SQLITE_TEXT:
        return sqlite3_value_text(value) ? sqlite3_value_bytes(value) : 0;
    case SQLITE_BLOB:
        return sqlite3_value_blob(value) ? sqlite3_value_bytes(value) : 0;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(value) != 0;
    case SQLITE_FLOAT:
        return sqlite3_value_double(value) != 0.0;
    }
    return 0;
}

/* Every old and new value of every change in the changeset, read once;
 * returns the number of changes, and adds what it read to `*bytes`. */
static long long read_changeset(sqlite3* db, int size, void* changeset, long long* bytes) {
    sqlite3_changeset_iter* iterator = NULL;
    long long changes = 0;
    int rc = sqlite3changeset_start(&iterator, size, changeset);
    if (rc != SQLITE_OK) fail(NULL, "sqlite3changeset_start", rc);
    while ((rc = sqlite3changeset_next(iterator)) == SQLITE_ROW) {
        const char* table;
        int columns, operation, indirect, i;
        sqlite3changeset_op(iterator, &table, &columns, &operation, &indirect);
        *bytes += (long long)strlen(table);
        for (i = 0; i < columns; ++i) {
            sqlite3_value* value = NULL;
            if (operation != SQLITE_INSERT && sqlite3changeset_old(iterator, i, &value) == SQLITE_OK)
                *bytes += touch(value);
            value = NULL;
            if (operation != SQLITE_DELETE && sqlite3changeset_new(iterator, i, &value) == SQLITE_OK)
                *bytes += touch(value);
        }
        ++changes;
    }
    if (rc != SQLITE_DONE) fail(db, "sqlite3changeset_next", rc);
    rc = sqlite3changeset_finalize(iterator);
    if (rc != SQLITE_OK) fail(db, "sqlite3changeset_finalize", rc);
    return changes;
}

int main(int argc, char** argv) {
    sqlite3* db = NULL;
    sqlite3_session* session = NULL;
    void* changeset = NULL;
    int size = 0, rc;
    long long started, cpu_started, elapsed, cpu, changes, bytes = 0;
    long before, after;

    if (argc != 5) {
        fprintf(stderr, "usage: %s DATABASE FLAG_UPDATE PROBE TARGET_UPDATE\n", program);
        return 2;
    }
    /* Opened as the data-access layer opens a file: read-write, never created. */
    rc = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, NULL);
    if (rc != SQLITE_OK) fail(db, "opening the database", rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    /* Reading the schema is the first statement's cost, on either side. */
    run(db, "SELECT 1 FROM GZS007 WHERE 1=0");
    before = peak_resident_kib();

    started = clock_ns(CLOCK_MONOTONIC);
    cpu_started = clock_ns(CLOCK_PROCESS_CPUTIME_ID);
    rc = sqlite3session_create(db, "main", &session);
    if (rc != SQLITE_OK) fail(db, "sqlite3session_create", rc);
    rc = sqlite3session_attach(session, NULL);
    if (rc != SQLITE_OK) fail(db, "sqlite3session_attach", rc);
    run_correction(db, argv[2], argv[3], argv[4]);
    rc = sqlite3session_changeset(session, &size, &changeset);
    if (rc != SQLITE_OK) fail(db, "sqlite3session_changeset", rc);
    changes = read_changeset(db, size, changeset, &bytes);
    sqlite3_free(changeset);
    sqlite3session_delete(session);
    elapsed = clock_ns(CLOCK_MONOTONIC) - started;
    cpu = clock_ns(CLOCK_PROCESS_CPUTIME_ID) - cpu_started;
    after = peak_resident_kib();

    if (sqlite3_close(db) != SQLITE_OK) fail(db, "closing the database", SQLITE_BUSY);
    printf("%lld %ld %ld %lld %lld %lld\n", elapsed, after, after - before, changes, cpu, bytes);
    return 0;
}
