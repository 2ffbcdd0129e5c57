#pragma once

// SQLite's handles as the provider owns them, and the error a handle
// reports, shared by the session and its change records.

#include "editdb/dataaccess/DatabaseError.h"

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace dataaccess::detail {

struct CloseDatabase {
    void operator()(sqlite3* db) const noexcept;
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// The engine's extended code and message for a failure `rc` on `db`; with
// no handle (a failed open may leave none), those of `rc` itself.
Diagnostic diagnosticOf(sqlite3* db, int rc);

// `sql`, one statement in UTF-8, prepared on `db`; a failure throws
// DatabaseError with the engine's diagnostic and `sql`.
StatementHandle prepared(sqlite3* db, const std::string& sql);

// Steps `statement` (prepared from `sql` on `db`): true for a row, false
// once it is done; an error throws DatabaseError with `sql`.
bool stepRow(sqlite3* db, sqlite3_stmt* statement, const std::string& sql);

}  // namespace dataaccess::detail
