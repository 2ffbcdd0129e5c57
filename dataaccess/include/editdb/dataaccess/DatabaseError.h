#pragma once

#include "editdb/dataaccess/Export.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace dataaccess {

// One record of what the database said about a failure.
struct Diagnostic {
    std::string sqlState;  // five-character SQLSTATE, empty where the engine has none
    long nativeCode = 0;   // the engine's own code (SQLite: extended result code)
    std::string message;   // the engine's text, exactly as it gave it
};

// The one exception type for failures that the database reports.
//
// what() is the database's own message, unchanged (several ODBC records are
// joined by newlines). An open failure, which has no statement, also names
// the database it could not open. The failing statement travels beside the
// message so that whoever catches it can show what was refused.
//
// Its records and statement are shared, never copied: copying the error
// (as std::exception_ptr and every catch by value do) cannot throw.
class DATAACCESS_API DatabaseError : public std::runtime_error {
public:
    DatabaseError(std::vector<Diagnostic> diagnostics, std::string statement);

    // Made when a database cannot be opened; `database` names it and must
    // already be fit for a message (ParsedConnectionString::redacted()).
    static DatabaseError openFailure(std::vector<Diagnostic> diagnostics, const std::string& database);

    // Out of line: the key function that anchors the type's identity in this library.
    ~DatabaseError() override;

    DatabaseError(const DatabaseError&) noexcept = default;
    DatabaseError& operator=(const DatabaseError&) noexcept = default;

    long code() const noexcept;                    // native code of the first record
    const std::string& sqlState() const noexcept;  // SQLSTATE of the first record
    const std::string& statement() const noexcept { return details_->statement; }  // UTF-8; empty for an open failure
    const std::vector<Diagnostic>& diagnostics() const noexcept { return details_->diagnostics; }

    // Whether the failure is that the connection to the server broke (a
    // network cut, a read timeout, a server that closed it): the call's
    // work may or may not have happened there, and nothing more can be
    // asked on this connection.
    bool connectionLost() const noexcept;

private:
    struct Details {
        std::vector<Diagnostic> diagnostics;
        std::string statement;
    };

    // what() is the records' messages followed by `suffix`.
    DatabaseError(std::shared_ptr<const Details> details, const std::string& suffix);

    std::shared_ptr<const Details> details_;  // never null
};

static_assert(std::is_nothrow_copy_constructible_v<DatabaseError> && std::is_nothrow_copy_assignable_v<DatabaseError>,
              "an exception's copy must not throw");

}  // namespace dataaccess
