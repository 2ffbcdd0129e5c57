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
//
// Thrown in a plug-in and caught in the host, it is part of the binary
// interface between modules built apart: its layout is std::runtime_error's
// plus one pointer to reference-counted details of the library's own, and
// nothing inline reads them.
class DATAACCESS_API DatabaseError : public std::runtime_error {
public:
    DatabaseError(std::vector<Diagnostic> diagnostics, std::string statement);

    // Made when a database cannot be opened; `database` names it and must
    // already be fit for a message (ParsedConnectionString::redacted()).
    static DatabaseError openFailure(std::vector<Diagnostic> diagnostics, const std::string& database);

    // Out of line: the key function that anchors the type's identity in this library.
    ~DatabaseError() override;

    // Share the other's details; no move, so the details are never null.
    DatabaseError(const DatabaseError& other) noexcept;
    DatabaseError& operator=(const DatabaseError& other) noexcept;

    long code() const noexcept;                     // native code of the first record
    const std::string& sqlState() const noexcept;   // SQLSTATE of the first record
    const std::string& statement() const noexcept;  // UTF-8; empty for an open failure
    const std::vector<Diagnostic>& diagnostics() const noexcept;

    // Whether the failure is that the connection to the server broke (a
    // network cut, a read timeout, a server that closed it): the call's
    // work may or may not have happened there, and nothing more can be
    // asked on this connection.
    bool connectionLost() const noexcept;

private:
    struct Details;

    // what() is the records' messages followed by `suffix`.
    DatabaseError(std::unique_ptr<Details> details, const std::string& suffix);

    // Never null; every copy holds one count of it. Not std::shared_ptr:
    // that would put a standard-library type, whose layout the library does
    // not own, in the exception's.
    Details* details_;
};

static_assert(std::is_nothrow_copy_constructible_v<DatabaseError> && std::is_nothrow_copy_assignable_v<DatabaseError>,
              "an exception's copy must not throw");

}  // namespace dataaccess
