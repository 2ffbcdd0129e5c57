#include "OdbcSession.h"

#include "../StatementText.h"

#include "editdb/dataaccess/ConnectionStringError.h"
#include "editdb/dataaccess/ParsedConnectionString.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/Utf16.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace dataaccess::detail {
namespace {

using odbc::Statement;
using odbc::executeDirect;
using odbc::infoText;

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

// MariaDB's warnings that a rollback left a change in place: 1196 for a
// non-transactional table, 1751 and 1752 for a temporary table created or
// dropped inside the transaction.
bool tellsOfAChangeKept(long code) { return code == 1196 || code == 1751 || code == 1752; }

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

// The capture's own statements are held as the caller's are: a cancel
// cancels them, and a cancelled session refuses them.
OdbcSession::OdbcSession(std::shared_ptr<const odbc::Connection> connection, std::string dbmsName)
    : connection_(std::move(connection)), dbmsName_(std::move(dbmsName)) {
    capture_ = std::make_unique<odbc::OdbcCapture>(
        connection_, dbmsName_, [this] { return inTransaction(); },
        [this](const Statement& statement, std::u16string_view sql) -> std::shared_ptr<void> {
            return std::make_shared<CancellableStatement>(*this, statement, sql);
        });
}

bool OdbcSession::inTransaction() const {
    SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
    connection_->check(SQLGetConnectAttrW(connection_->get(), SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr));
    return autocommit == SQL_AUTOCOMMIT_OFF;
}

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
    std::string dbmsName = infoText(*connection, SQL_DBMS_NAME);
    return std::unique_ptr<OdbcSession>(new OdbcSession(std::move(connection), std::move(dbmsName)));
}

// Runs the text on a statement handle of its own, freed on return. Every
// result it yields is stepped over with SQLMoreResults, unread, so that an
// error the driver reports only for a later statement of a batch still
// fails the call; the changed rows of all of them are added up, and one
// that the driver cannot count makes the whole -1.
//
// The change record reads before the text reaches the driver, and again
// once it has run, with the rows the driver counted.
std::int64_t OdbcSession::execute(std::u16string_view sql) {
    capture_->beforeText(sql);
    std::int64_t changed = 0;
    bool countable = true;
    {
        const Statement statement(connection_);
        const CancellableStatement cancellable(*this, statement, sql);
        for (SQLRETURN rc = executeDirect(statement, sql); rc != SQL_NO_DATA;
             rc = statement.check(SQLMoreResults(statement.get()), sql)) {
            const std::int64_t rows = rowsChanged(statement, sql);
            if (rows < 0) countable = false;
            else changed += rows;
        }
    }
    const std::int64_t result = countable ? changed : -1;
    capture_->afterText(result);
    return result;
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
    capture_->beforeText(sql);
    auto statement = std::make_unique<Statement>(connection_);
    bool hasRow = false;
    {
        const CancellableStatement cancellable(*this, *statement, sql);
        hasRow = executeDirect(*statement, sql) != SQL_NO_DATA && hasResultSet(*statement, sql) &&
                 statement->check(SQLFetch(statement->get()), sql) != SQL_NO_DATA;
        statement->check(SQLFreeStmt(statement->get(), SQL_CLOSE), sql);
    }
    // A query changes nothing: the record has read nothing for it.
    capture_->afterText(-1);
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

// ODBC has no BEGIN: leaving autocommit mode opens a transaction, which
// the driver starts at the next statement.
void OdbcSession::beginTransaction() { setAutocommit(false); }

// The transaction is ended first: turning autocommit back on while one is
// still open would commit it.
void OdbcSession::commit() {
    endTransaction(SQL_COMMIT);
    setAutocommit(true);
}

// What the rollback was told is read at once: the driver's records before
// the next call on the handle clears them, MariaDB's warnings before a
// statement that uses a table replaces them.
void OdbcSession::rollback() {
    rollbackWarnings_ = endTransaction(SQL_ROLLBACK);
    if (dbmsName_ == "MariaDB") {
        std::vector<Diagnostic> server = serverRollbackWarnings();
        rollbackWarnings_.insert(rollbackWarnings_.end(), server.begin(), server.end());
    }
    setAutocommit(true);
}

void OdbcSession::setAutocommit(bool on) {
    const auto value = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF));
    connection_->check(SQLSetConnectAttrW(connection_->get(), SQL_ATTR_AUTOCOMMIT, value, SQL_IS_UINTEGER));
}

std::vector<Diagnostic> OdbcSession::endTransaction(SQLSMALLINT completion) {
    const SQLRETURN rc = connection_->check(SQLEndTran(SQL_HANDLE_DBC, connection_->get(), completion));
    if (rc != SQL_SUCCESS_WITH_INFO) return {};
    return odbc::diagnosticsOf(SQL_HANDLE_DBC, connection_->get(), rc);
}

// A statement handle of its own, outside the cancel: these reads are the
// session's, and run after a cancel as well as before.
std::vector<std::vector<std::string>> OdbcSession::readRows(std::u16string_view sql) {
    const Statement statement(connection_);
    std::vector<std::vector<std::string>> rows;
    if (odbc::executeDirect(statement, sql) == SQL_NO_DATA) return rows;
    for (const auto& values : odbc::fetchTextRows(statement, sql)) {
        std::vector<std::string> row;
        for (const std::optional<std::string>& value : values) row.push_back(value.value_or(std::string()));
        rows.push_back(std::move(row));
    }
    return rows;
}

// SQL_TC_NONE is a driver's own word that it has no transactions. The
// SQLite3 ODBC driver answers SQL_TC_ALL whatever its settings, so it is
// asked in other ways.
std::optional<std::string> OdbcSession::rollbackObstacle() {
    SQLUSMALLINT capable = SQL_TC_ALL;
    connection_->check(SQLGetInfoW(connection_->get(), SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr));
    if (capable == SQL_TC_NONE) return std::string("the driver has no transactions (SQL_TXN_CAPABLE is SQL_TC_NONE)");
    if (dbmsName_ == "SQLite") return sqliteRollbackObstacle();
    return std::nullopt;
}

// The driver's JournalMode key sets PRAGMA journal_mode, read back here.
// Its NoTXN key leaves every statement to commit on its own while manual
// commit and SQLEndTran report success, and nothing the driver reports
// tells it: a table made in the temporary database, which the main file
// never sees, is rolled back and looked for.
std::optional<std::string> OdbcSession::sqliteRollbackObstacle() {
    const std::vector<std::vector<std::string>> journal = readRows(u"PRAGMA main.journal_mode");
    const std::string mode = journal.empty() || journal.front().empty() ? std::string() : journal.front().front();
    if (mode == "off" || mode == "OFF") return std::string(kSqliteJournalOff);
    const std::u16string probe = u"editdb_rollback_probe";
    setAutocommit(false);
    try {
        readRows(u"CREATE TEMP TABLE " + probe + u" (x)");
        endTransaction(SQL_ROLLBACK);
    } catch (...) {
        setAutocommit(true);
        throw;
    }
    setAutocommit(true);
    const std::vector<std::vector<std::string>> left =
        readRows(u"SELECT count(*) FROM temp.sqlite_master WHERE name = '" + probe + u"'");
    if (left.empty() || left.front().empty() || left.front().front() == "0") return std::nullopt;
    readRows(u"DROP TABLE temp." + probe);
    return std::string("the SQLite3 ODBC driver only pretends transactions (NoTXN): its rollback undoes nothing");
}

// The engines MariaDB names in information_schema.ENGINES with TRANSACTIONS
// other than YES (MyISAM, Aria, MEMORY, CSV...). A view has no engine, and
// MariaDB does not say which tables one reads: where the database holds a
// table without transactions, each of its views counts as one ("view"), so
// that a statement through a view errs towards the refusal.
std::vector<NonTransactionalTable> OdbcSession::nonTransactionalTables() {
    if (dbmsName_ != "MariaDB") return {};
    std::vector<NonTransactionalTable> tables;
    for (const std::vector<std::string>& row :
         readRows(u"SELECT t.TABLE_NAME, t.ENGINE FROM information_schema.TABLES t"
                  u" JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE"
                  u" WHERE t.TABLE_SCHEMA = DATABASE() AND COALESCE(e.TRANSACTIONS, 'NO') <> 'YES'"))
        tables.push_back(NonTransactionalTable{row.at(0), row.at(1)});
    if (tables.empty()) return tables;
    for (const std::vector<std::string>& row :
         readRows(u"SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE()"))
        tables.push_back(NonTransactionalTable{row.at(0), "view"});
    return tables;
}

std::vector<Diagnostic> OdbcSession::rollbackWarnings() const { return rollbackWarnings_; }

// SHOW WARNINGS gives Level, Code and Message. A list that cannot be read
// leaves the rollback unconfirmed, which is said as such.
std::vector<Diagnostic> OdbcSession::serverRollbackWarnings() {
    std::vector<Diagnostic> kept;
    try {
        for (const std::vector<std::string>& row : readRows(u"SHOW WARNINGS")) {
            const long code = std::strtol(row.at(1).c_str(), nullptr, 10);
            if (tellsOfAChangeKept(code)) kept.push_back(Diagnostic{"01000", code, row.at(2)});
        }
    } catch (const DatabaseError& error) {
        kept.push_back(Diagnostic{error.sqlState(), error.code(),
                                  std::string("the warnings of the rollback could not be read: ") + error.what()});
    }
    return kept;
}

}  // namespace dataaccess::detail
