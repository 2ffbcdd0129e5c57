#include "SqliteSession.h"

#include "SqliteChangeset.h"
#include "../StatementText.h"

#include "editdb/dataaccess/ConnectionStringError.h"
#include "editdb/dataaccess/ParsedConnectionString.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/UnsupportedError.h"
#include "editdb/dataaccess/Utf16.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <cstdint>
#include <limits>

namespace dataaccess::detail {
namespace {

// The probe's answer is all an SQLite cursor keeps: its statement is
// finalized as soon as the first step is known, which ends the implicit
// read transaction and leaves the file free for writers.
class SqliteCursor final : public Cursor {
public:
    explicit SqliteCursor(bool hasRow) : hasRow_(hasRow) {}
    bool isEmpty() const noexcept override { return !hasRow_; }

private:
    bool hasRow_;
};

// Reads the attribute `key` as a whole number within [least, most];
// `fallback` when the connection string does not name it.
long long parseWholeNumber(const ParsedConnectionString& connectionString, const char* key, long long least,
                           long long most, long long fallback, const char* unit) {
    const auto text = connectionString.attribute(key);
    if (!text) return fallback;
    long long value = -1;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < least || value > most)
        throw ConnectionStringError(std::string(key) + " must be a whole number of " + unit + ": " + *text);
    return value;
}

int parseBusyTimeout(const ParsedConnectionString& connectionString) {
    return static_cast<int>(parseWholeNumber(connectionString, "BusyTimeout", 0, std::numeric_limits<int>::max(),
                                             SqliteSession::kDefaultBusyTimeoutMs, "milliseconds"));
}

// 0 keeps SQLite's own limit, which is as large as a file can get.
long long parseMaxPageCount(const ParsedConnectionString& connectionString) {
    return parseWholeNumber(connectionString, "MaxPageCount", 1, std::numeric_limits<std::uint32_t>::max(), 0,
                            "pages");
}

// The error SQLite gives a statement it interrupted, for one that a cancel
// stopped before it started.
DatabaseError interruptedError(std::u16string_view sql) {
    return DatabaseError({Diagnostic{std::string(), SQLITE_INTERRUPT, sqlite3_errstr(SQLITE_INTERRUPT)}}, toUtf8(sql));
}

// How many virtual-machine instructions run between two looks at the
// cancel flag: often enough to stop within microseconds, rarely enough to
// cost nothing measurable.
constexpr int kInstructionsBetweenCancelChecks = 1000;

// The longest nap while waiting for another connection's lock.
constexpr std::chrono::milliseconds kLockNap{10};

// Checks `db` with PRAGMA quick_check; throws with the first problem it
// names, as SQLITE_CORRUPT, or with the error that kept it from running.
void quickCheck(sqlite3* db) {
    const std::string pragma = "PRAGMA quick_check";
    const StatementHandle statement = prepared(db, pragma);
    const int rc = sqlite3_step(statement.get());
    if (rc != SQLITE_ROW) throw DatabaseError({diagnosticOf(db, rc)}, pragma);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const std::string firstLine = text ? text : "";
    if (firstLine != "ok") throw DatabaseError({Diagnostic{std::string(), SQLITE_CORRUPT, firstLine}}, pragma);
}

// `path` as SQLite reads a plain file's name, never as a URI ("file:x?mode=
// memory") nor a special name (":memory:"), however the library was built:
// a name with no root is handed over as "./name".
std::string plainFileName(const std::string& path) {
    return std::filesystem::u8path(path).has_root_path() ? path : "./" + path;
}

// A read transaction on `db`, from construction until it goes: the
// database as it was at one moment, whatever other connections write.
class ReadTransaction {
public:
    // BEGIN takes no lock; the first read takes the shared lock, waiting for
    // it through the connection's busy handler. Throws DatabaseError for
    // `doing` when the lock cannot be had.
    ReadTransaction(sqlite3* db, const std::string& doing) : db_(db) {
        const std::string begin = "BEGIN";
        stepRow(db_, prepared(db_, begin).get(), begin);
        const StatementHandle read = prepared(db_, "SELECT count(*) FROM main.sqlite_schema");
        if (const int rc = sqlite3_step(read.get()); rc != SQLITE_ROW) {
            const Diagnostic failure = diagnosticOf(db_, rc);
            end();
            throw DatabaseError({failure}, doing);
        }
    }
    ~ReadTransaction() { end(); }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    // A read transaction has nothing to commit; ending it cannot fail.
    void end() noexcept { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }

    sqlite3* db_;
};

}  // namespace

// While it lives, cancel() may interrupt the session's statement. The mark
// is set and cleared under the lock cancel() takes, so an interrupt never
// lands on a statement of the owner's own, such as a commit or a rollback.
class SqliteSession::CancellableStatement {
public:
    CancellableStatement(SqliteSession& session, std::u16string_view sql) : session_(session) {
        const std::lock_guard<std::mutex> lock(session_.cancelMutex_);
        if (session_.cancelled_) throw interruptedError(sql);
        session_.inCancellableStatement_ = true;
        session_.callerHasRun_ = true;
    }
    ~CancellableStatement() {
        const std::lock_guard<std::mutex> lock(session_.cancelMutex_);
        session_.inCancellableStatement_ = false;
    }
    CancellableStatement(const CancellableStatement&) = delete;
    CancellableStatement& operator=(const CancellableStatement&) = delete;

private:
    SqliteSession& session_;
};

std::unique_ptr<SqliteSession> SqliteSession::open(const ParsedConnectionString& connectionString) {
    // A misspelt guard must not be passed over, nor a missing file name
    // become a private temporary database that holds no table.
    connectionString.checkSettings({"Database", "BusyTimeout", "MaxPageCount"});
    const std::string path = connectionString.attribute("Database").value_or(std::string());
    if (path.empty() || path == ":memory:") throw ConnectionStringError("no database given");
    const int busyTimeoutMs = parseBusyTimeout(connectionString);
    const long long maxPageCount = parseMaxPageCount(connectionString);

    // Without SQLITE_OPEN_CREATE a missing or mistyped path fails here and
    // leaves no empty database behind.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(plainFileName(path).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    DatabaseHandle db(raw);  // sqlite3_open_v2 may hand back a handle even on failure
    if (rc != SQLITE_OK) throw DatabaseError::openFailure({diagnosticOf(db.get(), rc)}, path);

    sqlite3_extended_result_codes(db.get(), 1);
    std::unique_ptr<SqliteSession> session(new SqliteSession(db.release(), busyTimeoutMs));
    if (maxPageCount > 0) session->limitPageCount(maxPageCount);
    return session;
}

// Both handlers run on the thread that steps a statement, inside the step.
SqliteSession::SqliteSession(sqlite3* db, int busyTimeoutMs) : db_(db), busyTimeout_(busyTimeoutMs) {
    sqlite3_busy_handler(db, &SqliteSession::onBusy, this);
    sqlite3_progress_handler(db, kInstructionsBetweenCancelChecks, &SqliteSession::onProgress, this);
}

// sqlite3_interrupt alone can miss: a call made just before a statement
// starts is forgotten when it does. The progress handler, answering
// non-zero, stops a statement with the same SQLITE_INTERRUPT however late
// the cancel came.
int SqliteSession::onProgress(void* session) noexcept {
    const auto& self = *static_cast<const SqliteSession*>(session);
    return self.inCancellableStatement_ && self.cancelled_;
}

// Waits for another connection's lock as sqlite3_busy_timeout would, but in
// short naps, so that a cancel ends the wait at once. Answering 0 makes the
// statement fail with SQLITE_BUSY.
int SqliteSession::onBusy(void* session, int attempts) noexcept {
    auto& self = *static_cast<SqliteSession*>(session);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) self.busySince_ = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - self.busySince_);
    if (self.cancelled_ || waited >= self.busyTimeout_) return 0;
    sqlite3_sleep(static_cast<int>(std::min(kLockNap, self.busyTimeout_ - waited).count()));
    return 1;
}

// sqlite3_interrupt is the one call SQLite allows from another thread while
// the connection is in use; it is made only while a caller's statement
// runs, under the lock that marks one.
void SqliteSession::cancel() noexcept {
    const std::lock_guard<std::mutex> lock(cancelMutex_);
    cancelled_ = true;
    if (inCancellableStatement_) sqlite3_interrupt(db_.get());
}

// PRAGMA max_page_count holds for this connection only and is not stored in
// the file: a statement that would grow the file past it fails with
// SQLITE_FULL and is undone, as on a full disk. SQLite never sets the limit
// below the file's current size.
void SqliteSession::limitPageCount(long long pages) {
    run(u"PRAGMA max_page_count = " + fromUtf8(std::to_string(pages)));
}

// After some errors (an interrupt, a full disk, no memory) SQLite rolls the
// whole transaction back by itself; that is noted for rollback().
int SqliteSession::check(int rc, std::u16string_view sql) {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    if (transactionOpen_ && sqlite3_get_autocommit(db_.get())) transactionEndedByEngine_ = true;
    throw DatabaseError({diagnosticOf(db_.get(), rc)}, toUtf8(sql));
}

// Prepares the first statement of `sql` and sets `tail` to what follows it.
// The handle is null when `sql` holds nothing but white space or comments.
StatementHandle SqliteSession::prepare(std::u16string_view sql, std::u16string_view& tail) {
    sqlite3_stmt* raw = nullptr;
    const void* rest = nullptr;
    // A length that wrapped negative would have SQLite read on to a NUL
    // past the end of the text.
    const int bytes = lengthFor<int>(sql, sql.size() * sizeof(char16_t), "bytes for sqlite3_prepare16_v2");
    check(sqlite3_prepare16_v2(db_.get(), sql.data(), bytes, &raw, &rest), sql);
    StatementHandle statement(raw);
    const auto consumed = static_cast<std::size_t>(static_cast<const char16_t*>(rest) - sql.data());
    tail = sql.substr(consumed);
    return statement;
}

std::int64_t SqliteSession::execute(std::u16string_view sql) {
    const CancellableStatement cancellable(*this, sql);
    return run(sql);
}

// Runs every statement of the text in turn, each stepped until done; rows a
// statement returns are passed over unread.
//
// sqlite3_changes64 is the count of the last INSERT, UPDATE or DELETE to
// finish, and a statement that changes nothing of the kind (CREATE TABLE,
// a SELECT) leaves it as it was: it is read only for a statement that moved
// sqlite3_total_changes64, which every changed row moves. A statement on a
// view counts 0 there, whatever its INSTEAD OF triggers changed: its rows
// are the ones the total moved by.
std::int64_t SqliteSession::run(std::u16string_view sql) {
    std::int64_t changed = 0;
    std::u16string_view rest = sql;
    while (!isBlank(rest)) {
        std::u16string_view tail;
        StatementHandle statement = prepare(rest, tail);
        // SQLite stops at a NUL without moving on; the connection refuses
        // such a text, and this keeps the loop from spinning on one anyway.
        if (tail.size() == rest.size()) {
            refuseNul(rest);
            break;
        }
        if (statement) {
            const sqlite3_int64 totalBefore = sqlite3_total_changes64(db_.get());
            while (check(sqlite3_step(statement.get()), sql) == SQLITE_ROW) {
            }
            const sqlite3_int64 moved = sqlite3_total_changes64(db_.get()) - totalBefore;
            if (moved != 0) changed += sqlite3_changes64(db_.get()) != 0 ? sqlite3_changes64(db_.get()) : moved;
        }
        rest = tail;
    }
    return changed;
}

// Steps the query once: a row, or none, is all that is asked. SQLite
// prepares the first statement of a text and would pass over the rest
// unrun: a text with more than that is refused before anything runs.
std::unique_ptr<Cursor> SqliteSession::openCursor(std::u16string_view sql) {
    const CancellableStatement cancellable(*this, sql);
    std::u16string_view tail;
    StatementHandle statement = prepare(sql, tail);
    refuseSecondStatement(sql, sql.size() - tail.size());
    const bool hasRow = statement && check(sqlite3_step(statement.get()), sql) == SQLITE_ROW;
    return std::make_unique<SqliteCursor>(hasRow);
}

// OFF is the one journal mode whose ROLLBACK undoes nothing, and only a
// PRAGMA on this connection sets it: SQLite keeps no mode but WAL in the
// file, and WAL rolls back. A connection that has run none of its
// caller's statements is in a mode that rolls back, and is not asked:
// reading the mode takes the file's shared lock, which would wait here,
// unseen and before the caller's first step, for another connection's
// write lock.
std::optional<std::string> SqliteSession::rollbackObstacle() {
    if (!callerHasRun_) return std::nullopt;
    const std::string pragma = "PRAGMA main.journal_mode";
    const StatementHandle statement = prepared(db_.get(), pragma);
    if (!stepRow(db_.get(), statement.get(), pragma)) return std::nullopt;
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    if (mode && sqlite3_stricmp(mode, "off") == 0) return std::string(kSqliteJournalOff);
    return std::nullopt;
}

// Every SQLite table takes part in transactions.
std::vector<NonTransactionalTable> SqliteSession::nonTransactionalTables() { return {}; }

// SQLite's ROLLBACK either undoes the whole transaction or fails.
std::vector<Diagnostic> SqliteSession::rollbackWarnings() const { return {}; }

void SqliteSession::startRecord() { capture_ = std::make_unique<SqliteCapture>(db_.get()); }

ChangeSet SqliteSession::takeRecord() {
    if (!capture_) throw std::logic_error("takeRecord: no record was started");
    ChangeSet record = capture_->take();
    capture_.reset();
    return record;
}

// The statements SQLite runs to apply a changeset are the caller's as much
// as any: a cancel interrupts them. A failure after which SQLite has rolled
// the transaction back itself is noted for rollback(), as check() does.
AppliedChanges SqliteSession::applyRecord(const ChangeSet& record, ColumnMatch match) {
    if (record.kind != kind())
        throw UnsupportedError(std::string("the record is of kind '") + describe(record.kind) +
                               "'; an sqlite: connection applies only records of kind '" + describe(kind()) + "'");
    const CancellableStatement cancellable(*this, u"(applying a change record)");
    try {
        return detail::applyChangeset(db_.get(), record.payload, match == ColumnMatch::ByName ? &record.tables : nullptr);
    } catch (...) {
        if (transactionOpen_ && sqlite3_get_autocommit(db_.get())) transactionEndedByEngine_ = true;
        throw;
    }
}

// SQLite's online backup copies the database page by page. Left to
// itself it starts again whenever another connection writes between two
// steps, and so never ends beside a steady writer; inside one read
// transaction of the source's, held from the first page to the last, it
// copies one moment of it. A cancel stops it between steps. The copy is
// then checked as a database of its own.
void SqliteSession::backupTo(const std::string& path) {
    const std::string statement = "(backup to " + path + ")";
    std::error_code error;
    if (std::filesystem::file_size(std::filesystem::u8path(path), error) != 0 || error)
        throw std::invalid_argument("a backup goes into an empty file, which " + path + " is not");
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(plainFileName(path).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const DatabaseHandle copy(raw);
    if (rc != SQLITE_OK) throw DatabaseError::openFailure({diagnosticOf(copy.get(), rc)}, path);
    try {
        const ReadTransaction reading(db_.get(), statement);
        copyPages(copy.get(), statement);
    } catch (const DatabaseError&) {
        if (cancelled_) throw interruptedError(fromUtf8(statement));
        throw;
    }
    quickCheck(copy.get());
}

// Steps the backup into `copy` to its end, a bounded number of pages a
// step so that a cancel is heard between them. The source is held in a
// read transaction, so a step finds it busy only where a lock is in the
// way; that is waited out as the busy timeout says.
void SqliteSession::copyPages(sqlite3* copy, const std::string& statement) {
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_.get(), "main");
    if (!backup) throw DatabaseError({diagnosticOf(copy, sqlite3_errcode(copy))}, statement);
    constexpr int kPagesPerStep = 1024;
    const auto waitUntil = std::chrono::steady_clock::now() + busyTimeout_;
    int step = SQLITE_OK;
    while (!cancelled_) {
        step = sqlite3_backup_step(backup, kPagesPerStep);
        if (step == SQLITE_DONE || (step != SQLITE_OK && step != SQLITE_BUSY && step != SQLITE_LOCKED)) break;
        if (step != SQLITE_OK) {
            if (std::chrono::steady_clock::now() >= waitUntil) break;
            sqlite3_sleep(static_cast<int>(kLockNap.count()));
        }
    }
    const int finished = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE && cancelled_) throw interruptedError(fromUtf8(statement));
    if (step != SQLITE_DONE || finished != SQLITE_OK)
        throw DatabaseError({diagnosticOf(copy, step != SQLITE_DONE ? step : finished)}, statement);
}

// BEGIN IMMEDIATE takes the write lock now, so that a correction meant to
// be all-or-nothing waits for (or fails on) another writer before it has
// changed anything, rather than half-way through.
void SqliteSession::beginTransaction() {
    run(u"BEGIN IMMEDIATE");
    transactionOpen_ = true;
    transactionEndedByEngine_ = false;
}

void SqliteSession::commit() {
    run(u"COMMIT");
    transactionOpen_ = false;
}

// ROLLBACK would fail with "no transaction is active" where SQLite has
// already rolled back: nothing is left to undo then. A transaction that a
// statement ended otherwise (a COMMIT sent as a statement) still makes it
// fail, as the host must hear of that.
void SqliteSession::rollback() {
    transactionOpen_ = false;
    if (transactionEndedByEngine_ && sqlite3_get_autocommit(db_.get())) {
        transactionEndedByEngine_ = false;
        return;
    }
    run(u"ROLLBACK");
}

}  // namespace dataaccess::detail
