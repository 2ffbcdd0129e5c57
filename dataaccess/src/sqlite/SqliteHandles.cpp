#include "SqliteHandles.h"

#include <sqlite3.h>

namespace dataaccess::detail {

// sqlite3_close_v2 defers the close until the last statement is finalized,
// so the order in which handles go never leaks the connection.
void CloseDatabase::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void FinalizeStatement::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

// The connection's message only where it is about `rc`: some calls (a
// changeset's apply) clean up after the error with statements of their own,
// which leave the connection saying "not an error".
Diagnostic diagnosticOf(sqlite3* db, int rc) {
    if (!db || (sqlite3_extended_errcode(db) & 0xFF) != (rc & 0xFF)) return Diagnostic{std::string(), rc, sqlite3_errstr(rc)};
    return Diagnostic{std::string(), sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

StatementHandle prepared(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    StatementHandle statement(raw);
    if (rc != SQLITE_OK) throw DatabaseError({diagnosticOf(db, rc)}, sql);
    return statement;
}

bool stepRow(sqlite3* db, sqlite3_stmt* statement, const std::string& sql) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw DatabaseError({diagnosticOf(db, rc)}, sql);
}

}  // namespace dataaccess::detail
