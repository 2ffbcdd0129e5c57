#include "dataaccess/DatabaseError.h"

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

}  // namespace dataaccess
