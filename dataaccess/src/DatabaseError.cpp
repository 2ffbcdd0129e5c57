#include "editdb/dataaccess/DatabaseError.h"

#include <atomic>
#include <cstddef>

namespace dataaccess {
namespace {

std::string joinMessages(const std::vector<Diagnostic>& diagnostics) {
    std::string text;
    for (const Diagnostic& record : diagnostics) {
        if (!text.empty()) text += '\n';
        text += record.message;
    }
    return text;
}

// ODBC's class 08 states for a connection that broke under a call:
// 08S01 communication link failure (what MariaDB Connector/ODBC gives for
// a read timeout and for a connection the server killed), 08003 connection
// not open, 08007 connection failure during transaction. A driver that
// files such a loss under the general HY000 still gives the client
// library's code: CR_SERVER_GONE_ERROR (2006), CR_SERVER_LOST (2013),
// CR_SERVER_LOST_EXTENDED (2055). Other states' codes are other engines'
// own, and SQLite's records have no state at all.
bool isLostConnectionRecord(const Diagnostic& record) {
    if (record.sqlState == "08S01" || record.sqlState == "08003" || record.sqlState == "08007") return true;
    return record.sqlState == "HY000" &&
           (record.nativeCode == 2006 || record.nativeCode == 2013 || record.nativeCode == 2055);
}

const std::string& emptyText() {
    static const std::string empty;
    return empty;
}

}  // namespace

// Shared by every copy of one error, which may live on several threads at
// once (an exception_ptr rethrown elsewhere): the count is atomic. Made
// with one reference, the first error's; the last release deletes it.
struct DatabaseError::Details {
    Details(std::vector<Diagnostic> records, std::string failedStatement)
        : diagnostics(std::move(records)), statement(std::move(failedStatement)) {}

    // A new reference needs no ordering; the last release must see every
    // other copy's reads finished before it deletes.
    void addRef() noexcept { references.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    const std::vector<Diagnostic> diagnostics;
    const std::string statement;
    std::atomic<std::size_t> references{1};
};

DatabaseError::DatabaseError(std::vector<Diagnostic> diagnostics, std::string statement)
    : DatabaseError(std::make_unique<Details>(std::move(diagnostics), std::move(statement)), std::string()) {}

// The details are taken over only once the message is made, so a failure
// making it leaves nothing behind.
DatabaseError::DatabaseError(std::unique_ptr<Details> details, const std::string& suffix)
    : std::runtime_error(joinMessages(details->diagnostics) + suffix), details_(details.release()) {}

DatabaseError DatabaseError::openFailure(std::vector<Diagnostic> diagnostics, const std::string& database) {
    return DatabaseError(std::make_unique<Details>(std::move(diagnostics), std::string()), ": " + database);
}

DatabaseError::DatabaseError(const DatabaseError& other) noexcept : std::runtime_error(other), details_(other.details_) {
    details_->addRef();
}

// The new details are taken before the old are let go, so assigning an
// error to itself, or to a copy of itself, keeps them alive.
DatabaseError& DatabaseError::operator=(const DatabaseError& other) noexcept {
    std::runtime_error::operator=(other);
    other.details_->addRef();
    details_->release();
    details_ = other.details_;
    return *this;
}

DatabaseError::~DatabaseError() { details_->release(); }

const std::string& DatabaseError::statement() const noexcept { return details_->statement; }

const std::vector<Diagnostic>& DatabaseError::diagnostics() const noexcept { return details_->diagnostics; }

long DatabaseError::code() const noexcept {
    return details_->diagnostics.empty() ? 0 : details_->diagnostics.front().nativeCode;
}

const std::string& DatabaseError::sqlState() const noexcept {
    return details_->diagnostics.empty() ? emptyText() : details_->diagnostics.front().sqlState;
}

bool DatabaseError::connectionLost() const noexcept {
    for (const Diagnostic& record : details_->diagnostics)
        if (isLostConnectionRecord(record)) return true;
    return false;
}

}  // namespace dataaccess
