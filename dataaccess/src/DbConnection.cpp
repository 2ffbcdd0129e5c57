#include "editdb/dataaccess/DbConnection.h"

#include "Session.h"
#include "StatementText.h"
#include "editdb/dataaccess/ParsedConnectionString.h"
#include "editdb/dataaccess/DbQuery.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace dataaccess {
namespace {

// Runs `run` on the session and tells `handler` how it went: the rows that
// `rowsOf` reads from its result, or a failure before the error goes on
// its way. The clock covers the provider's call alone.
template <typename Run, typename RowsOf>
auto runAndReport(const DbConnection::ExecuteCompleteHandler& handler, std::u16string_view commandText, bool isQuery,
                  Run run, RowsOf rowsOf) {
    const auto started = std::chrono::steady_clock::now();
    const auto report = [&](std::int64_t rows, bool failed) {
        if (handler) handler(ExecuteCompletion{commandText, isQuery, rows, std::chrono::steady_clock::now() - started, failed});
    };
    decltype(run()) result{};
    try {
        result = run();
    } catch (...) {
        report(-1, true);
        throw;
    }
    report(rowsOf(result), false);
    return result;
}

}  // namespace

struct DbConnection::Impl {
    explicit Impl(std::string text) : connectionString(std::move(text)) {}

    std::string connectionString;
    std::unique_ptr<detail::Session> session;
    std::vector<DbQuery*> queries;
    WillExecuteHandler willExecute;
    ExecuteCompleteHandler executeComplete;
    bool inTransaction = false;

    // Guards session against Cancel() from another thread while it is
    // replaced, and the flag that a session opened later is cancelled too.
    std::mutex cancelMutex;
    bool cancelled = false;
};

DbConnection::DbConnection(std::string connectionString) : impl_(new Impl(std::move(connectionString))) {}

// A query that outlives its connection must not point at it: each one
// still bound is unbound, which takes it off the list.
DbConnection::~DbConnection() {
    Close();
    while (!impl_->queries.empty()) impl_->queries.back()->Connection(nullptr);
    delete impl_;
}

const std::string& DbConnection::ConnectionString() const noexcept { return impl_->connectionString; }

bool DbConnection::Connected() const noexcept { return impl_->session != nullptr; }

bool DbConnection::InTransaction() const noexcept { return impl_->inTransaction; }

std::size_t DbConnection::DataSetCount() const noexcept { return impl_->queries.size(); }

void DbConnection::OnWillExecute(WillExecuteHandler handler) { impl_->willExecute = std::move(handler); }

void DbConnection::OnExecuteComplete(ExecuteCompleteHandler handler) { impl_->executeComplete = std::move(handler); }

void DbConnection::Open() {
    if (impl_->session) return;
    std::unique_ptr<detail::Session> session = detail::openSession(ParsedConnectionString(impl_->connectionString));
    const std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    if (impl_->cancelled) session->cancel();
    impl_->session = std::move(session);
}

void DbConnection::Cancel() noexcept {
    const std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    impl_->cancelled = true;
    if (impl_->session) impl_->session->cancel();
}

// Queries go first: their cursors belong to the session. A transaction
// left open is rolled back, never committed by accident.
void DbConnection::Close() noexcept {
    for (DbQuery* query : impl_->queries) query->Close();
    if (impl_->session && impl_->inTransaction) {
        try {
            impl_->session->rollback();
        } catch (...) {
            // The session is going away; closing it ends the transaction anyway.
        }
    }
    impl_->inTransaction = false;
    const std::lock_guard<std::mutex> lock(impl_->cancelMutex);
    impl_->session.reset();
}

BackupCapability* DbConnection::backup() {
    Open();
    return impl_->session->backup();
}

ChangeRecordCapability* DbConnection::changeRecord() {
    Open();
    return impl_->session->changeRecord();
}

std::optional<std::string> DbConnection::rollbackObstacle() {
    Open();
    return impl_->session->rollbackObstacle();
}

std::vector<NonTransactionalTable> DbConnection::nonTransactionalTables() {
    Open();
    return impl_->session->nonTransactionalTables();
}

std::vector<Diagnostic> DbConnection::rollbackWarnings() const {
    return impl_->session ? impl_->session->rollbackWarnings() : std::vector<Diagnostic>();
}

void DbConnection::BeginTrans() {
    if (impl_->inTransaction) throw std::logic_error("DbConnection::BeginTrans: a transaction is already open");
    Open();
    impl_->session->beginTransaction();
    impl_->inTransaction = true;
}

void DbConnection::CommitTrans() {
    if (!impl_->inTransaction) throw std::logic_error("DbConnection::CommitTrans: no transaction is open");
    impl_->session->commit();
    impl_->inTransaction = false;
}

// The transaction counts as ended even when the rollback fails, as the
// database ends it too.
void DbConnection::RollbackTrans() {
    if (!impl_->inTransaction) throw std::logic_error("DbConnection::RollbackTrans: no transaction is open");
    impl_->inTransaction = false;
    impl_->session->rollback();
}

std::int64_t DbConnection::Execute(std::u16string_view commandText) {
    Open();
    notifyWillExecute(commandText);
    return runAndReport(
        impl_->executeComplete, commandText, false,
        [&] {
            detail::refuseNul(commandText);
            return impl_->session->execute(commandText);
        },
        [](std::int64_t rows) { return rows; });
}

std::unique_ptr<detail::Cursor> DbConnection::openCursor(std::u16string_view commandText) {
    Open();
    notifyWillExecute(commandText);
    return runAndReport(
        impl_->executeComplete, commandText, true,
        [&] {
            detail::refuseNul(commandText);
            return impl_->session->openCursor(commandText);
        },
        [](const std::unique_ptr<detail::Cursor>&) { return std::int64_t{-1}; });
}

void DbConnection::notifyWillExecute(std::u16string_view commandText) const {
    if (impl_->willExecute) impl_->willExecute(commandText);
}

void DbConnection::attach(DbQuery* query) {
    std::vector<DbQuery*>& queries = impl_->queries;
    if (std::find(queries.begin(), queries.end(), query) == queries.end()) queries.push_back(query);
}

void DbConnection::detach(DbQuery* query) noexcept {
    std::vector<DbQuery*>& queries = impl_->queries;
    queries.erase(std::remove(queries.begin(), queries.end(), query), queries.end());
}

}  // namespace dataaccess
