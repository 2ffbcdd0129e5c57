#pragma once

#include "../Session.h"
#include "OdbcHandles.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace dataaccess::detail {

// A session on any database that an ODBC driver reaches, through the
// unixODBC driver manager and its wide (UTF-16) calls.
class OdbcSession final : public Session {
public:
    // Connects with the connection string's body (a DSN, or Driver=... and
    // the driver's own keywords) as it is written, without prompting.
    // Throws DatabaseError with every record and the redacted string.
    static std::unique_ptr<OdbcSession> open(const ParsedConnectionString& connectionString);

    std::int64_t execute(std::u16string_view sql) override;
    std::unique_ptr<Cursor> openCursor(std::u16string_view sql) override;
    void beginTransaction() override;
    void commit() override;
    void rollback() override;
    void cancel() noexcept override;
    void startCapture() override;
    ChangeSet takeCapture() override;
    AppliedChanges applyChangeset(const std::string& changeset, const std::vector<RecordedTable>* byName) override;
    void backupTo(const std::string& path) override;

private:
    // Makes a caller's statement handle the one cancel() cancels while it
    // lives; throws HY008 once cancelled.
    class CancellableStatement;

    explicit OdbcSession(std::shared_ptr<const odbc::Connection> connection) : connection_(std::move(connection)) {}

    void setAutocommit(bool on);
    void endTransaction(SQLSMALLINT completion);

    std::shared_ptr<const odbc::Connection> connection_;

    std::mutex cancelMutex_;
    bool cancelled_ = false;                  // under cancelMutex_
    SQLHSTMT running_ = SQL_NULL_HSTMT;       // under cancelMutex_: the handle cancel() cancels
};

}  // namespace dataaccess::detail
