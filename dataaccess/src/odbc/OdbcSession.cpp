#include "OdbcSession.h"

#include "../StatementText.h"

#include "dataaccess/ConnectionStringError.h"
#include "dataaccess/ParsedConnectionString.h"
#include "dataaccess/DatabaseError.h"
#include "dataaccess/UnsupportedError.h"
#include "dataaccess/Utf16.h"

#include <limits>

namespace dataaccess::detail {
namespace {

using odbc::Statement;

// An open probe: its answer, and its statement handle, still allocated on
// the connection but with its cursor closed (see openCursor). Freeing the
// handle is what closing the query does.
class OdbcCursor final : public Cursor {
public:
    OdbcCursor(std::unique_ptr<Statement> statement, bool hasRow)
        : statement_(std::move(statement)), hasRow_(hasRow) {}
    bool isEmpty() const noexcept override { return !hasRow_; }

private:
    std::unique_ptr<Statement> statement_;
    bool hasRow_;
};

// SQLExecDirectW on a copy of `sql` (the call wants a buffer it may treat
// as writable); returns SQL_NO_DATA for a searched update or delete that
// changed nothing.
SQLRETURN executeDirect(const Statement& statement, std::u16string_view sql) {
    std::u16string text(sql);
    const auto length = lengthFor<SQLINTEGER>(sql, text.size(), "characters for SQLExecDirectW");
    return statement.check(SQLExecDirectW(statement.get(), odbc::wide(text), length), sql);
}

bool hasResultSet(const Statement& statement, std::u16string_view sql) {
    SQLSMALLINT columns = 0;
    statement.check(SQLNumResultCols(statement.get(), &columns), sql);
    return columns > 0;
}

// The rows that the current result changed: none for a result set, -1
// where the driver cannot tell (SQLRowCount's own answer for that).
std::int64_t rowsChanged(const Statement& statement, std::u16string_view sql) {
    if (hasResultSet(statement, sql)) return 0;
    SQLLEN rows = -1;
    statement.check(SQLRowCount(statement.get(), &rows), sql);
    return rows >= 0 ? static_cast<std::int64_t>(rows) : -1;
}

// HY008 is the state ODBC gives a cancelled call; a driver's own words vary.
DatabaseError cancelledError(std::u16string_view sql) {
    return DatabaseError({Diagnostic{"HY008", 0, "Operation canceled"}}, toUtf8(sql));
}

}  // namespace

// While it lives, `statement` is the handle cancel() cancels. It is set and
// cleared under the lock cancel() takes, so SQLCancel never reaches a handle
// being freed, nor one the owner uses for a step of its own.
class OdbcSession::CancellableStatement {
public:
    CancellableStatement(OdbcSession& session, const Statement& statement, std::u16string_view sql)
        : session_(session) {
        const std::lock_guard<std::mutex> lock(session_.cancelMutex_);
        if (session_.cancelled_) throw cancelledError(sql);
        session_.running_ = statement.get();
    }
    ~CancellableStatement() {
        const std::lock_guard<std::mutex> lock(session_.cancelMutex_);
        session_.running_ = SQL_NULL_HSTMT;
    }
    CancellableStatement(const CancellableStatement&) = delete;
    CancellableStatement& operator=(const CancellableStatement&) = delete;

private:
    OdbcSession& session_;
};

std::unique_ptr<OdbcSession> OdbcSession::open(const ParsedConnectionString& connectionString) {
    auto connection = std::make_shared<odbc::Connection>(std::make_shared<const odbc::Environment>());
    const std::u16string body = fromUtf8(connectionString.body());
    // SQLDriverConnectW takes the string's length as an SQLSMALLINT.
    constexpr auto kLongest = static_cast<std::size_t>(std::numeric_limits<SQLSMALLINT>::max());
    if (body.size() > kLongest)
        throw ConnectionStringError("the connection string is " + std::to_string(body.size()) +
                                    " characters long, more than the " + std::to_string(kLongest) + " ODBC takes");
    const SQLRETURN rc = connection->connect(body);
    // A driver that refuses a connection may quote the string it was given,
    // or a pair of it: the password never reaches a message, even there.
    if (odbc::failed(rc)) {
        std::vector<Diagnostic> records = odbc::diagnosticsOf(SQL_HANDLE_DBC, connection->get(), rc);
        for (Diagnostic& record : records) record.message = connectionString.redactQuotesIn(record.message);
        throw DatabaseError::openFailure(std::move(records), connectionString.redacted());
    }
    return std::unique_ptr<OdbcSession>(new OdbcSession(std::move(connection)));
}

// Runs the text on a statement handle of its own, freed on return. Every
// result it yields is stepped over with SQLMoreResults, unread, so that an
// error the driver reports only for a later statement of a batch still
// fails the call; the changed rows of all of them are added up, and one
// that the driver cannot count makes the whole -1.
std::int64_t OdbcSession::execute(std::u16string_view sql) {
    const Statement statement(connection_);
    const CancellableStatement cancellable(*this, statement, sql);
    std::int64_t changed = 0;
    bool countable = true;
    for (SQLRETURN rc = executeDirect(statement, sql); rc != SQL_NO_DATA;
         rc = statement.check(SQLMoreResults(statement.get()), sql)) {
        const std::int64_t rows = rowsChanged(statement, sql);
        if (rows < 0) countable = false;
        else changed += rows;
    }
    return countable ? changed : -1;
}

// Executes the query and fetches once: a row, or none, is all that is asked.
// A text of more than one statement is refused before it reaches the
// driver, its statements told apart by their semicolons outside quotes and
// comments.
//
// The cursor is then closed with SQLFreeStmt(SQL_CLOSE), which discards the
// rest of the result set, and any further results, but keeps the statement
// handle allocated: the query stays open on the connection while the
// connection itself is free again. Many drivers allow one active result
// set per connection (a streaming MySQL cursor, SQL Server without MARS),
// so a cursor left open would make the next SQLExecDirectW on another
// handle fail with "connection busy" or "commands out of sync"; psqlODBC,
// reading through a declared cursor, would keep the server session idle in
// a transaction, holding its snapshot and locks. SQL_CLOSE rather than
// SQLCloseCursor: the latter fails with 24000 when there is no cursor (a
// statement that returned no result set).
std::unique_ptr<Cursor> OdbcSession::openCursor(std::u16string_view sql) {
    // A driver may run every statement of a batch; only one is a query's.
    refuseSecondStatement(sql, firstStatementEnd(sql));
    auto statement = std::make_unique<Statement>(connection_);
    const CancellableStatement cancellable(*this, *statement, sql);
    const bool hasRow = executeDirect(*statement, sql) != SQL_NO_DATA && hasResultSet(*statement, sql) &&
                        statement->check(SQLFetch(statement->get()), sql) != SQL_NO_DATA;
    statement->check(SQLFreeStmt(statement->get(), SQL_CLOSE), sql);
    return std::make_unique<OdbcCursor>(std::move(statement), hasRow);
}

// SQLCancel is the one call ODBC allows on a statement handle while
// another thread is inside a call on it: the running call returns SQL_ERROR
// with the driver's HY008 (MariaDB's driver kills the query from a
// connection of its own). On a handle doing nothing it does nothing, which
// is why the flag is kept as well.
void OdbcSession::cancel() noexcept {
    const std::lock_guard<std::mutex> lock(cancelMutex_);
    cancelled_ = true;
    if (running_ != SQL_NULL_HSTMT) SQLCancel(running_);
}

// ODBC has no common way to read back the rows a statement changed, nor
// to copy a database: these stay SQLite's.
void OdbcSession::startCapture() { throw UnsupportedError("recording changed rows needs an SQLite connection"); }

ChangeSet OdbcSession::takeCapture() { throw UnsupportedError("recording changed rows needs an SQLite connection"); }

AppliedChanges OdbcSession::applyChangeset(const std::string&, const std::vector<RecordedTable>*) {
    throw UnsupportedError("applying a change record needs an SQLite connection");
}

void OdbcSession::backupTo(const std::string&) { throw UnsupportedError("a backup needs an SQLite connection"); }

// ODBC has no BEGIN: leaving autocommit mode opens a transaction, which
// the driver starts at the next statement.
void OdbcSession::beginTransaction() { setAutocommit(false); }

// The transaction is ended first: turning autocommit back on while one is
// still open would commit it.
void OdbcSession::commit() {
    endTransaction(SQL_COMMIT);
    setAutocommit(true);
}

void OdbcSession::rollback() {
    endTransaction(SQL_ROLLBACK);
    setAutocommit(true);
}

void OdbcSession::setAutocommit(bool on) {
    const auto value = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
    connection_->check(SQLSetConnectAttrW(connection_->get(), SQL_ATTR_AUTOCOMMIT, value, SQL_IS_UINTEGER));
}

void OdbcSession::endTransaction(SQLSMALLINT completion) {
    connection_->check(SQLEndTran(SQL_HANDLE_DBC, connection_->get(), completion));
}

}  // namespace dataaccess::detail
