#include "editdb/dataaccess/DatabaseError.h"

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

DatabaseError::DatabaseError(std::vector<Diagnostic> diagnostics, std::string statement)
    : DatabaseError(std::make_shared<const Details>(Details{std::move(diagnostics), std::move(statement)}),
                    std::string()) {}

DatabaseError::DatabaseError(std::shared_ptr<const Details> details, const std::string& suffix)
    : std::runtime_error(joinMessages(details->diagnostics) + suffix), details_(std::move(details)) {}

DatabaseError DatabaseError::openFailure(std::vector<Diagnostic> diagnostics, const std::string& database) {
    return DatabaseError(std::make_shared<const Details>(Details{std::move(diagnostics), std::string()}),
                         ": " + database);
}

DatabaseError::~DatabaseError() = default;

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
