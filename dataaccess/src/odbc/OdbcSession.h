#pragma once

#include "../Session.h"
#include "OdbcCapture.h"
#include "OdbcHandles.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dataaccess::detail {

// A session on any database that an ODBC driver reaches, through the
// unixODBC driver manager and its wide (UTF-16) calls. ODBC has no common
// way to read back the rows a statement changed, nor to copy a database:
// its change record reads the rows of each UPDATE itself, before and after
// (OdbcCapture), and it offers no backup.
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
    std::optional<std::string> rollbackObstacle() override;
    std::vector<NonTransactionalTable> nonTransactionalTables() override;
    std::vector<Diagnostic> rollbackWarnings() const override;
    ChangeRecordCapability* changeRecord() noexcept override { return capture_.get(); }

private:
    // Makes a caller's statement handle the one cancel() cancels while it
    // lives; throws HY008 once cancelled.
    class CancellableStatement;

    OdbcSession(std::shared_ptr<const odbc::Connection> connection, std::string dbmsName);

    // Whether autocommit is off, as the driver says: a transaction is open.
    bool inTransaction() const;

    void setAutocommit(bool on);
    // Ends the transaction; returns the records of a SQL_SUCCESS_WITH_INFO.
    std::vector<Diagnostic> endTransaction(SQLSMALLINT completion);
    // The rows of a query the session runs for itself, each value as text.
    std::vector<std::vector<std::string>> readRows(std::u16string_view sql);
    // Through the SQLite3 ODBC driver: the journal mode, and whether its
    // transactions are real (its NoTXN only pretends them).
    std::optional<std::string> sqliteRollbackObstacle();
    // MariaDB keeps what a rollback could not undo among its warnings.
    std::vector<Diagnostic> serverRollbackWarnings();

    std::shared_ptr<const odbc::Connection> connection_;
    std::string dbmsName_;                    // SQL_DBMS_NAME: "MariaDB", "SQLite", ...
    std::vector<Diagnostic> rollbackWarnings_;  // what the last rollback() was told

    std::mutex cancelMutex_;
    bool cancelled_ = false;                  // under cancelMutex_
    SQLHSTMT running_ = SQL_NULL_HSTMT;       // under cancelMutex_: the handle cancel() cancels

    // Sees every text execute() and openCursor() hand the driver; made last,
    // as it uses the members above.
    std::unique_ptr<odbc::OdbcCapture> capture_;
};

}  // namespace dataaccess::detail
