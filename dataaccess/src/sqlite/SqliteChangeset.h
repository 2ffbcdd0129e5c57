#pragma once

// SQLite's session extension: a record of the rows that statements change,
// read back as rows with their column names, inverted, and applied with
// each conflict collected.

#include "dataaccess/ChangeSet.h"

#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_session;

namespace dataaccess::detail {

// Records the rows that statements on `db` change in its main database,
// from construction until take(). Owns the session object and the
// connection's update hook while it lives.
class SqliteCapture {
public:
    explicit SqliteCapture(sqlite3* db);
    ~SqliteCapture();

    SqliteCapture(const SqliteCapture&) = delete;
    SqliteCapture& operator=(const SqliteCapture&) = delete;

    // The record so far, with the rows read back and the tables it could
    // not hold named.
    ChangeSet take() const;

private:
    static void onRowChanged(void* capture, int operation, const char* database, const char* table,
                             long long rowid) noexcept;
    std::vector<UnrecordedTable> unrecordedTables() const;

    sqlite3* db_;
    sqlite3_session* session_ = nullptr;
    // Every table of the main database that a statement changed a row of,
    // as the update hook tells: the session itself passes over tables it
    // cannot record without a word.
    std::set<std::string> changedTables_;
    std::string lastTable_;  // the table the last changed row was in
};

// The rows of `changeset`, each with its table's column names as `db` has them.
std::vector<ChangedRow> readChangeset(sqlite3* db, const std::string& changeset);

// Applies `changeset` to the main database of `db`, skipping each change that
// meets a conflict and naming it. A table that no longer has the recorded
// columns is a conflict for each of its changes, none of which is applied.
AppliedChanges applyChangeset(sqlite3* db, const std::string& changeset);

}  // namespace dataaccess::detail
