#include "SqliteSchema.h"

#include "SqlLiteral.h"
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <algorithm>

namespace dataaccess::detail {
namespace {

// A NULL value gives an empty string. The length comes from sqlite3_column_bytes, so a value with
// an embedded NUL is kept whole.
std::string textColumn(sqlite3_stmt* statement, int column) {
    const auto* value = sqlite3_column_text(statement, column);
    return value ? std::string(reinterpret_cast<const char*>(value),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                 : std::string();
}

// PRAGMA table_xinfo's "hidden": 1 for a virtual table's hidden column, 2
// and 3 for a generated column, virtual or stored.
constexpr int kHiddenColumn = 1;

}  // namespace

std::vector<TableColumn> readColumns(sqlite3* db, const std::string& table) {
    const std::string sql = "PRAGMA main.table_xinfo(" + quotedIdentifier(table) + ")";
    const StatementHandle statement = prepared(db, sql);
    std::vector<TableColumn> columns;
    while (stepRow(db, statement.get(), sql)) {
        TableColumn column;
        column.name = textColumn(statement.get(), 1);
        column.declaredType = textColumn(statement.get(), 2);
        column.notNull = sqlite3_column_int(statement.get(), 3) != 0;
        // Column 5 is the 1-based place in the primary key, or 0 when the column is not in it;
        // negatives are clamped to 0.
        column.keyPosition = static_cast<unsigned>(std::max(0, sqlite3_column_int(statement.get(), 5)));
        const int hidden = sqlite3_column_int(statement.get(), 6);
        // A hidden value of 1 marks a hidden column only; 2 or 3 marks a generated one, so no
        // column is both.
        column.hidden = hidden == kHiddenColumn;
        column.generated = hidden > kHiddenColumn;
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<TableColumn> recordedColumns(const std::vector<TableColumn>& columns) {
    std::vector<TableColumn> recorded;
    std::copy_if(columns.begin(), columns.end(), std::back_inserter(recorded),
                 [](const TableColumn& column) { return !column.generated && !column.hidden; });
    return recorded;
}

std::vector<std::pair<std::string, std::string>> tablesWithGeneratedColumns(sqlite3* db) {
    const std::string sql = "SELECT name FROM main.sqlite_schema WHERE type = 'table'";
    const StatementHandle statement = prepared(db, sql);
    std::vector<std::string> tables;
    while (stepRow(db, statement.get(), sql)) tables.push_back(textColumn(statement.get(), 0));
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& table : tables) {
        const std::vector<TableColumn> columns = readColumns(db, table);
        const auto generated =
            std::find_if(columns.begin(), columns.end(), [](const TableColumn& column) { return column.generated; });
        // Only the first generated column of each table is reported.
        if (generated != columns.end()) found.emplace_back(table, generated->name);
    }
    return found;
}

std::string nullKeyCondition(const std::vector<TableColumn>& columns) {
    const auto keyColumns = std::count_if(columns.begin(), columns.end(),
                                          [](const TableColumn& column) { return column.keyPosition != 0; });
    std::string condition;
    for (const TableColumn& column : columns) {
        if (column.keyPosition == 0 || column.notNull) continue;
        // Only a sole key column declared INTEGER (in any case) is the rowid. In a key of (a
        // INTEGER, b TEXT), both nullable, a still counts, giving "a IS NULL OR b IS NULL".
        if (keyColumns == 1 && sqlite3_stricmp(column.declaredType.c_str(), "INTEGER") == 0) continue;
        condition += (condition.empty() ? "" : " OR ") + quotedIdentifier(column.name) + " IS NULL";
    }
    return condition;
}

}  // namespace dataaccess::detail
