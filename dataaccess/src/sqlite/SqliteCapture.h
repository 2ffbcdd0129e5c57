#pragma once

// SQLite's session extension as a record of the rows that statements
// change, and of the tables it cannot hold.

#include "editdb/dataaccess/ChangeSet.h"

#include <exception>
#include <functional>
#include <map>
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

    // The record: the changeset, its tables and rows, and the tables it
    // could not hold. Once only: the session goes as soon as its changeset
    // is out, so that its copies of the changed rows are not kept while the
    // rows are read.
    ChangeSet take();

private:
    static void onRowChanged(void* capture, int operation, const char* database, const char* table,
                             long long rowid) noexcept;
    static int admitTable(void* capture, const char* table) noexcept;
    void noteChanged(const char* table);
    std::vector<UnrecordedTable> unrecordedTables() const;

    sqlite3* db_;
    sqlite3_session* session_ = nullptr;
    // Tables with a generated column, and its name: SQLite 3.40's session
    // fails the whole record once one of them is in it, so they are left
    // out, and named if a statement changes them.
    std::map<std::string, std::string, std::less<>> generated_;
    // Every table of the main database that a statement changed a row of,
    // as the update hook and the session's table filter tell: the session
    // itself passes over tables it cannot record without a word.
    std::set<std::string, std::less<>> changedTables_;
    std::string lastTable_;          // the table the last changed row was in
    std::exception_ptr hookFailure_;  // what a callback could not do, thrown by take()
};

}  // namespace dataaccess::detail
