#pragma once

// What the provider reads of a table's shape: its columns, their key
// positions, and which of them SQLite computes itself.

#include <string>
#include <vector>

struct sqlite3;

namespace dataaccess::detail {

struct TableColumn {
    std::string name;
    std::string declaredType;
    bool notNull = false;
    unsigned keyPosition = 0;  // place in the primary key, from 1; 0 when not in it
    bool generated = false;    // GENERATED ALWAYS AS, stored or virtual
    bool hidden = false;       // a virtual table's hidden column
};

// Every column of the main database's `table`, generated ones included, in
// the table's order; none for a table that is not there.
std::vector<TableColumn> readColumns(sqlite3* db, const std::string& table);

// The columns that SQLite's session and changesets hold: all but the
// generated and hidden ones, in the table's order.
std::vector<TableColumn> recordedColumns(const std::vector<TableColumn>& columns);

// The main database's tables that have a generated column, each with the
// name of its first one.
std::vector<std::pair<std::string, std::string>> tablesWithGeneratedColumns(sqlite3* db);

// "a IS NULL OR b IS NULL" over the key's columns that may hold NULL; empty
// when none may. An INTEGER PRIMARY KEY is the rowid, never NULL.
std::string nullKeyCondition(const std::vector<TableColumn>& columns);

}  // namespace dataaccess::detail
