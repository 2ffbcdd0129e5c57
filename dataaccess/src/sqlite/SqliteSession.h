#pragma once

#include "../Session.h"
#include "SqliteCapture.h"
#include "SqliteHandles.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace dataaccess::detail {

// A session on an SQLite database file, through the system libsqlite3.
// It offers both capabilities itself: a record of changed rows (the
// session extension's changeset) and an online backup.
class SqliteSession final : public Session, public BackupCapability, public ChangeRecordCapability {
public:
    // Opens an existing database file read-write; never creates one.
    // Settings: Database (the file), BusyTimeout (milliseconds, default 5000),
    // MaxPageCount (the most pages the file may grow to through this
    // connection, a guard against runaway growth; unlimited by default).
    // Throws ConnectionStringError for a setting it cannot use.
    static std::unique_ptr<SqliteSession> open(const ParsedConnectionString& connectionString);

    std::int64_t execute(std::u16string_view sql) override;
    std::unique_ptr<Cursor> openCursor(std::u16string_view sql) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    void cancel() noexcept override;
    BackupCapability* backup() noexcept override { return this; }
    ChangeRecordCapability* changeRecord() noexcept override { return this; }
    void backupTo(const std::string& path) override;
    ChangeRecordKind kind() const noexcept override { return ChangeRecordKind::SqliteChangeset; }
    void startRecord() override;
    ChangeSet takeRecord() override;
    AppliedChanges applyRecord(const ChangeSet& record, ColumnMatch match) override;
    std::optional<std::string> rollbackObstacle() override;
    std::vector<NonTransactionalTable> nonTransactionalTables() override;
    std::vector<Diagnostic> rollbackWarnings() const override;

    static constexpr int kDefaultBusyTimeoutMs = 5000;

private:
    // Marks a caller's statement as running, so that cancel() may interrupt
    // it; throws the engine's SQLITE_INTERRUPT error once cancelled.
    class CancellableStatement;

    SqliteSession(sqlite3* db, int busyTimeoutMs);

    void limitPageCount(long long pages);
    std::int64_t run(std::u16string_view sql);
    void copyPages(sqlite3* copy, const std::string& statement);
    StatementHandle prepare(std::u16string_view sql, std::u16string_view& tail);
    // Turns a failing result code into DatabaseError for `sql`; returns rc otherwise.
    int check(int rc, std::u16string_view sql);

    static int onProgress(void* session) noexcept;
    static int onBusy(void* session, int attempts) noexcept;

    DatabaseHandle db_;
    std::unique_ptr<SqliteCapture> capture_;  // declared after db_: deleted before the database closes
    std::chrono::milliseconds busyTimeout_;
    std::chrono::steady_clock::time_point busySince_;
    bool transactionOpen_ = false;  // between beginTransaction() and its commit or rollback
    // A statement's error that SQLite answered by rolling back the whole
    // transaction (an interrupt, a full disk): rollback() has nothing left to do.
    bool transactionEndedByEngine_ = false;

    bool callerHasRun_ = false;  // a caller's statement has run, which may have set the journal mode

    std::atomic<bool> cancelled_{false};
    std::mutex cancelMutex_;
    bool inCancellableStatement_ = false;  // written under cancelMutex_ by the owning thread only
};

}  // namespace dataaccess::detail
