#pragma once

// Owners of the sqlite3 C API's handles, for code that reads and writes
// databases outside the data-access layer under test.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace testsupport {

struct CloseSqlite {
    void operator()(sqlite3* db) const noexcept;
};
struct FinalizeSqlite {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
using SqliteDatabase = std::unique_ptr<sqlite3, CloseSqlite>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, FinalizeSqlite>;

// Opens `path` with sqlite3_open_v2's `flags`; throws std::runtime_error
// with SQLite's message when it cannot.
SqliteDatabase openSqlite(const std::filesystem::path& path, int flags);
// Prepares the one statement `sql`; throws std::runtime_error with SQLite's
// message and the text.
SqliteStatement prepareSqlite(sqlite3* db, const std::string& sql);
// Runs every statement of `sql`; throws std::runtime_error likewise.
void execSqlite(sqlite3* db, const std::string& sql);
// The first column of each result row of `sql`, as text ("" for NULL).
std::string firstColumn(sqlite3* db, const std::string& sql);
// Every result row of `sql`, each value as text, NULL as std::nullopt.
std::vector<std::vector<std::optional<std::string>>> allRows(sqlite3* db, const std::string& sql);

}  // namespace testsupport
