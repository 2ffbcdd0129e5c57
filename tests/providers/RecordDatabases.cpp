/*
 * Gives the ODBC record's end-to-end tests two databases holding GZS007: one on the suite's
 * MariaDB server through MariaDbBackend, and one in a temporary SQLite file reached through the
 * SQLite3 ODBC driver. Both provide the same reads, writes, dump and key form. The free functions
 * turn two things into one comparable map keyed by (table, sorted key text), holding each changed
 * column's literals before and after: the record's changed rows, and two snapshots of the table's
 * rows taken outside the record.
 */
#include "RecordDatabases.h"

#include <sqlite3.h>

#include <algorithm>

namespace providers {
namespace {

using testsupport::SqliteFile;
using testsupport::TempDir;

// The separator goes only between items: {"a","b"} with ", " gives "a, b", and an empty list gives
// "".
std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? separator : "") + items[i];
    return text;
}

class MariaDbDatabase final : public RecordDatabase {
public:
    const char* name() const override { return "MariaDb"; }
    std::string connectionString() const override { return backend_.connectionString(); }
    void exec(const std::string& sql) const override { backend_.exec(sql); }
    std::vector<Values> query(const std::string& sql) const override { return backend_.query(sql); }
    std::string tableOptions() const override {
        return " ENGINE=InnoDB CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci";
    }

    // Each value as the hex of its bytes (a number or a date-time in the
    // server's text for it), '-' for NULL; each table's rows sorted.
    std::string dump() const override {
        std::string text;
        const auto tables = query(
            "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME");
        for (const Values& table : tables) {
            const std::string name = *table.at(0);
            std::vector<std::string> columns;
            // Casting to BINARY before HEX keeps apart values that the table's case- and
            // space-insensitive collation would treat as equal. IFNULL's '-' keeps NULL apart from
            // an empty value, whose hex is "".
            for (const Values& column : query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                              "DATABASE() AND TABLE_NAME = '" + name + "' ORDER BY ORDINAL_POSITION"))
                columns.push_back("IFNULL(HEX(CAST(`" + *column.at(0) + "` AS BINARY)), '-')");
            text += "table " + name + "\n";
            for (const Values& row :
                 query("SELECT CONCAT_WS(' ', " + joined(columns, ", ") + ") AS r FROM `" + name + "` ORDER BY r"))
                text += *row.at(0) + "\n";
        }
        return text;
    }

    void insert(const std::vector<Row>& rows) const override { backend_.insert(rows); }
    std::vector<Row> rows() const override { return backend_.rows(); }
    // Only the position is used: index 2, the third row inserted, gives "SEQ=3;".
    std::string gzs007Key(const Row&, std::size_t index) const override {
        return "SEQ=" + std::to_string(index + 1) + ";";
    }

private:
    MariaDbBackend backend_;
};

class SqliteOdbcDatabase final : public RecordDatabase {
public:
    // Checks for the SQLite3 ODBC driver before any member is used, so a missing driver is
    // reported at construction.
    SqliteOdbcDatabase() { requireOdbcDriver("SQLite3", "libsqliteodbc"); }

    const char* name() const override { return "SqliteOdbc"; }
    std::string connectionString() const override {
        return "odbc:Driver={SQLite3};Database=" + testsupport::driverPath(file_.path());
    }
    void exec(const std::string& sql) const override { file_.exec(sql); }
    std::vector<Values> query(const std::string& sql) const override {
        return testsupport::allRows(file_.handle(), sql);
    }
    std::string tableOptions() const override { return ""; }
    std::string dump() const override { return testsupport::dumpDatabase(file_.path()); }

    void insert(const std::vector<Row>& rows) const override { file_.insert(rows); }
    std::vector<Row> rows() const override { return file_.rows(); }
    // Here the key comes from the row's own GUID, quoted as the record shows text; the index is
    // ignored.
    std::string gzs007Key(const Row& row, std::size_t) const override { return "GUID=" + textLiteral(row.guid) + ";"; }

private:
    // Must stay declared before file_: members are built in declaration order, so the directory
    // exists before the file is created inside it, and it outlives the file.
    TempDir dir_;
    // A trigger would make every update of GZS007 one the record refuses.
    SqliteFile file_{dir_ / "gzs007.db", std::string(testsupport::kKeyedGzs007Schema) + "DROP TRIGGER audit_reset;"};
};

}  // namespace

std::unique_ptr<RecordDatabase> makeMariaDbDatabase() { return std::make_unique<MariaDbDatabase>(); }
std::unique_ptr<RecordDatabase> makeSqliteOdbcDatabase() { return std::make_unique<SqliteOdbcDatabase>(); }

// The flag true marks this provider as needing the server, so its tests are skipped where the
// server tests are.
const RecordProvider kRecordMariaDb{"MariaDb", true, makeMariaDbDatabase};
const RecordProvider kRecordSqliteOdbc{"SqliteOdbc", false, makeSqliteOdbcDatabase};

// A later row with the same table and key text replaces an earlier one in the result.
RecordRows recordRows(const std::vector<dataaccess::ChangedRow>& rows) {
    RecordRows result;
    for (const dataaccess::ChangedRow& row : rows) {
        std::vector<std::string> key;
        for (const auto& column : row.key) key.push_back(column.name + "=" + column.literal);
        ColumnChanges changes;
        for (const dataaccess::ChangedColumn& column : row.columns)
            if (column.before.literal != column.after.literal)
                changes[column.name] = {column.before.literal, column.after.literal};
        if (!changes.empty()) result[{row.table, keyText(key)}] = changes;
    }
    return result;
}

// Takes its argument by value and sorts that copy: {"SEQ=3","A=1"} gives "A=1;SEQ=3;".
std::string keyText(std::vector<std::string> columns) {
    std::sort(columns.begin(), columns.end());
    std::string text;
    for (const std::string& column : columns) text += column + ";";
    return text;
}

// The value's text is used as it stands, with no quoting.
std::string integerLiteral(const std::optional<std::string>& value) { return value ? *value : "NULL"; }

// Each single quote is doubled: it's becomes 'it''s'.
std::string textLiteral(const std::optional<std::string>& value) {
    if (!value) return "NULL";
    std::string text = "'";
    for (char c : *value) text += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "'";
}

// Pairs rows by position, so after must list them in the same insertion order. after.at(i) throws
// std::out_of_range if after has fewer rows than before. Only GZS007002, 004, 005, 006 and SSSS014
// are compared.
RecordRows gzs007Difference(const RecordDatabase& database, const std::vector<Row>& before,
                            const std::vector<Row>& after) {
    const auto number = [](const std::optional<std::int64_t>& value) {
        return value ? std::optional<std::string>(std::to_string(*value)) : std::nullopt;
    };
    RecordRows rows;
    for (std::size_t i = 0; i < before.size(); ++i) {
        ColumnChanges changes;
        const auto text = [&](const char* name, const std::optional<std::string>& old, const std::optional<std::string>& now) {
            if (old != now) changes[name] = {textLiteral(old), textLiteral(now)};
        };
        const auto integer = [&](const char* name, const std::optional<std::int64_t>& old,
                                 const std::optional<std::int64_t>& now) {
            if (old != now) changes[name] = {integerLiteral(number(old)), integerLiteral(number(now))};
        };
        text("GZS007002", before[i].gzs007002, after.at(i).gzs007002);
        text("GZS007004", before[i].gzs007004, after[i].gzs007004);
        text("GZS007005", before[i].gzs007005, after[i].gzs007005);
        integer("GZS007006", before[i].gzs007006, after[i].gzs007006);
        integer("SSSS014", before[i].ssss014, after[i].ssss014);
        // The provider supplies the key, so the map's key matches what recordRows builds from the
        // record for that provider.
        if (!changes.empty()) rows[{"GZS007", database.gzs007Key(before[i], i)}] = changes;
    }
    return rows;
}

}  // namespace providers
