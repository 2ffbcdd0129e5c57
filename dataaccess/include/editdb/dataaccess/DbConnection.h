#pragma once

#include "editdb/dataaccess/BackupCapability.h"
#include "editdb/dataaccess/ChangeRecordCapability.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/NonTransactionalTable.h"
#include "editdb/dataaccess/Export.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess {

// What a connection tells once a command text has run, successfully or not.
// `commandText` views the connection's own copy of the text, which is gone
// once the handler returns: a handler that keeps it must copy it.
struct ExecuteCompletion {
    std::u16string_view commandText;  // exactly as the database received it; valid during the handler only
    bool isQuery = false;             // opened by a query rather than run by Execute
    std::int64_t rowsAffected = -1;   // rows changed; -1 for a query, a failure, or a provider that cannot tell
    std::chrono::nanoseconds elapsed{0};
    bool failed = false;              // the database refused it; the error is on its way to the caller
};

class DbQuery;
namespace detail {
class Session;
class Cursor;
}

// A connection to one database, in the role of the host application's
// connection object: it is made from a connection string, stays closed until
// opened, runs plain statement texts, and keeps track of the queries bound
// to it.
//
// Not thread-safe: one connection belongs to one thread at a time, save
// for Cancel().
class DATAACCESS_API DbConnection {
public:
    // Told each command text exactly as it is handed to the database,
    // just before it is; the view, too, is valid during the call only.
    using WillExecuteHandler = std::function<void(std::u16string_view commandText)>;
    // Told, once each command text has finished or failed, how it went and
    // how long the database took over it.
    using ExecuteCompleteHandler = std::function<void(const ExecuteCompletion& completion)>;

    explicit DbConnection(std::string connectionString);
    // Closes the connection and detaches any query still bound to it.
    ~DbConnection();

    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    const std::string& ConnectionString() const noexcept;

    // Opens the database; does nothing when already open. Throws
    // DatabaseError when the database cannot be opened.
    void Open();
    // Closes every bound query, then the database. Never throws.
    void Close() noexcept;
    bool Connected() const noexcept;

    // Runs a plain statement text, every statement of it in turn, and
    // returns once it has finished, with the number of rows it changed.
    // Opens the connection first when it is closed. A text holding a NUL is
    // refused whole, before any of it runs (DatabaseError, SQLSTATE 22021).
    std::int64_t Execute(std::u16string_view commandText);

    // Explicit transactions, for a host that wants the plug-in's work to be
    // all-or-nothing. BeginTrans opens the connection first when closed;
    // Close rolls back a transaction still open.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const noexcept;

    // Cancels the statement running now, if any, and makes every later
    // Execute and query open fail before it reaches the database; each
    // failure is the database's own error for a cancelled statement.
    // BeginTrans, CommitTrans and RollbackTrans still run, so whoever
    // cancelled can end the transaction. The one member that may be called
    // from another thread (a signal watcher, say) while the connection is in
    // use; never throws, and never undone for this connection.
    void Cancel() noexcept;

    // What only some providers offer beyond the host application's
    // connection: each opens the connection first when it is closed (and
    // so throws as Open() does), then returns what the provider offers, or
    // nullptr where it offers no such thing. What it returns belongs to
    // the open connection: it is gone once the connection closes.
    // An SQLite connection offers both; an ODBC connection a change
    // record (of the rows its UPDATEs change) but no backup.
    BackupCapability* backup();
    ChangeRecordCapability* changeRecord();

    // Whether a rollback on this connection can be trusted, for a host that
    // promises one (a dry run). rollbackObstacle() says why a rollback
    // cannot undo a transaction here, or nothing where it can; ask it
    // before BeginTrans. nonTransactionalTables() names the tables of the
    // current database that a rollback does not reach. Both open the
    // connection first when it is closed; neither changes the database, nor
    // tells OnWillExecute of what it reads. rollbackWarnings() is what the
    // database said, at the last RollbackTrans, that tells that a change
    // may have stayed in place; empty when it said nothing of the kind.
    std::optional<std::string> rollbackObstacle();
    std::vector<NonTransactionalTable> nonTransactionalTables();
    std::vector<Diagnostic> rollbackWarnings() const;

    void OnWillExecute(WillExecuteHandler handler);
    void OnExecuteComplete(ExecuteCompleteHandler handler);

    // The number of queries bound to this connection right now.
    std::size_t DataSetCount() const noexcept;

private:
    friend class DbQuery;

    void attach(DbQuery* query);
    void detach(DbQuery* query) noexcept;
    std::unique_ptr<detail::Cursor> openCursor(std::u16string_view commandText);
    void notifyWillExecute(std::u16string_view commandText) const;

    // A plug-in is built apart from the library it is handed this object
    // by, so the layout it compiled against must not change: all state sits
    // behind this one pointer, and no member function reading it is inline.
    // A raw pointer, owned and deleted by the destructor, because even
    // std::unique_ptr would put a standard-library type in the layout.
    struct Impl;
    Impl* impl_;
};

}  // namespace dataaccess
