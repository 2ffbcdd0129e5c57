/*
 * These helpers wrap SQLite's C API for the tests. Handles are put into their owning wrappers
 * right after each open or prepare call, before the result code is looked at, so a failed call
 * never leaks a handle. Every failure is thrown as std::runtime_error, and prepare and exec errors
 * also name the SQL text. firstColumn and allRows run a query to its end and return its values as
 * text.
 */
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <stdexcept>

namespace testsupport {

// sqlite3_close_v2 lets the connection close later if statements are still unfinalized, so the
// order in which wrappers are destroyed does not matter.
void CloseSqlite::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

void FinalizeSqlite::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

// sqlite3_open_v2 may hand back a handle even on failure; it is owned
// (and closed) either way.
SqliteDatabase openSqlite(const std::filesystem::path& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.u8string().c_str(), &raw, flags, nullptr);
    SqliteDatabase db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.string() + ": " + (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc)));
    return db;
}

SqliteStatement prepareSqlite(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    // A length of -1 reads up to the terminating NUL; the null tail pointer means only the first
    // statement in `sql` is compiled.
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db) + ("\n  in: " + sql));
    return statement;
}

void execSqlite(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocates the message, so it is copied into a std::string before sqlite3_free
        // releases it and the exception is thrown.
        const std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(text + "\n  in: " + sql);
    }
}

std::string firstColumn(sqlite3* db, const std::string& sql) {
    const SqliteStatement statement = prepareSqlite(db, sql);
    std::string text;
    // The first column of every row is joined with no separator, and NULL adds nothing: rows 'a',
    // NULL, 'b' give "ab".
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        text += value ? value : "";
    }
    return text;
}

std::vector<std::vector<std::optional<std::string>>> allRows(sqlite3* db, const std::string& sql) {
    const SqliteStatement statement = prepareSqlite(db, sql);
    std::vector<std::vector<std::optional<std::string>>> rows;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> values;
        for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
            // NULL becomes nullopt, unlike an empty string; other values come back in their text
            // form, so the integer 7 arrives as "7".
            values.push_back(text ? std::optional<std::string>(text) : std::nullopt);
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

}  // namespace testsupport
