// Exact values through real drivers: each type read with readValue comes
// in its fixed form, and bound back with BoundParameters into a second
// table of the same shape it is stored as the very same bytes. On MariaDB
// (the fixture's server) and on SQLite through its ODBC driver.

#include "Backends.h"
#include "odbc/OdbcHandles.h"
#include "odbc/OdbcValues.h"

#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/Utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dataaccess::detail::odbc;
using providers::Backend;
using Expected = std::vector<std::optional<std::string>>;  // one row's forms; std::nullopt is NULL

// A table of every type in one dialect, the rows put in with the
// backend's own client, and the forms readValue must give them.
struct TypeCase {
    const char* name;
    bool needsServer;
    std::unique_ptr<Backend> (*make)();
    std::string columns;  // the column list after "id INTEGER PRIMARY KEY, " of both tables
    std::vector<std::string> inserts;
    std::vector<Expected> rows;  // by id, the id left out
    // A statement counting the rows of t1 and t2 (joined by id) that differ
    // in any column by a byte, NULL-safe.
    std::string differing;
};

}  // namespace

namespace dataaccess::detail::odbc {
// A value as a failure shows it: long ones cut.
void PrintTo(const RecordValue& value, std::ostream* out) {
    *out << (value.isNull ? std::string("NULL") : "'" + value.text.substr(0, 60) + "'");
}
}  // namespace dataaccess::detail::odbc

namespace {

void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }

std::u16string u16(const std::string& text) { return dataaccess::fromUtf8(text); }

void run(const Statement& statement, const std::string& sql) {
    std::u16string text = u16(sql);
    statement.check(SQLExecDirectW(statement.get(), wide(text), static_cast<SQLINTEGER>(text.size())), text);
}

// Column `column`'s text in the current row; empty for NULL.
std::string textOf(const Statement& statement, SQLUSMALLINT column) {
    ColumnInfo text;
    text.dataType = SQL_WVARCHAR;
    return readValue(statement, column, text, u"SQLColumnsW").text;
}

// What SQLColumnsW says of `table`'s columns, as the catalog reads it.
std::vector<ColumnInfo> columnsOf(const std::shared_ptr<const Connection>& connection, const std::string& table) {
    Statement statement(connection);
    std::u16string name = u16(table);
    statement.check(SQLColumnsW(statement.get(), nullptr, 0, nullptr, 0, wide(name),
                                static_cast<SQLSMALLINT>(name.size()), nullptr, 0),
                    u"SQLColumnsW");
    std::vector<ColumnInfo> columns;
    while (statement.check(SQLFetch(statement.get()), u"SQLColumnsW") != SQL_NO_DATA) {
        ColumnInfo info;
        info.name = textOf(statement, 4);
        info.dataType = static_cast<SQLSMALLINT>(std::stoi(textOf(statement, 5)));
        info.typeName = textOf(statement, 6);
        const std::string size = textOf(statement, 7);
        info.columnSize = size.empty() ? 0 : std::stoul(size);
        const std::string digits = textOf(statement, 9);
        info.decimalDigits = static_cast<SQLSMALLINT>(digits.empty() ? 0 : std::stoi(digits));
        columns.push_back(info);
    }
    return columns;
}

std::vector<std::vector<RecordValue>> readAll(const std::shared_ptr<const Connection>& connection,
                                              const std::string& table, const std::vector<ColumnInfo>& columns) {
    Statement statement(connection);
    const std::string sql = "SELECT * FROM " + table + " ORDER BY id";
    run(statement, sql);
    std::vector<std::vector<RecordValue>> rows;
    while (statement.check(SQLFetch(statement.get()), u16(sql)) != SQL_NO_DATA) {
        std::vector<RecordValue> row;
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(readValue(statement, static_cast<SQLUSMALLINT>(i + 1), columns[i], u16(sql)));
        rows.push_back(row);
    }
    return rows;
}

void writeAll(const std::shared_ptr<const Connection>& connection, const std::string& table,
              const std::vector<ColumnInfo>& columns, const std::vector<std::vector<RecordValue>>& rows) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    for (const std::vector<RecordValue>& row : rows) {
        Statement statement(connection);
        BoundParameters parameters;
        for (std::size_t i = 0; i < columns.size(); ++i) parameters.add(row[i], columns[i]);
        parameters.bindTo(statement, u16(sql));
        run(statement, sql);
    }
}

class OdbcValues : public ::testing::TestWithParam<TypeCase> {
protected:
    void SetUp() override {
        if (GetParam().needsServer && providers::testServers().skipped)
            GTEST_SKIP() << *providers::testServers().skipped;
    }
};

TEST_P(OdbcValues, ReadInTheirFormsAndWrittenBackByteForByte) {
    const TypeCase& c = GetParam();
    const std::unique_ptr<Backend> backend = c.make();
    for (const std::string table : {"t1", "t2"})
        backend->exec("CREATE TABLE " + table + " (id INTEGER PRIMARY KEY, " + c.columns + ")");
    for (const std::string& insert : c.inserts) backend->exec(insert);

    auto connection = std::make_shared<Connection>(std::make_shared<const Environment>());
    const std::string connectionString = backend->connectionString().substr(std::string("odbc:").size());
    connection->check(connection->connect(u16(connectionString)));

    const std::vector<ColumnInfo> columns = columnsOf(connection, "t1");
    ASSERT_EQ(columns.size(), c.rows.at(0).size() + 1);
    const std::vector<std::vector<RecordValue>> rows = readAll(connection, "t1", columns);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t i = 1; i < columns.size(); ++i) {
            const std::optional<std::string>& expected = c.rows[r][i - 1];
            const RecordValue& got = rows[r][i];
            const std::string where = "row " + std::to_string(r + 1) + ", column " + columns[i].name + " (" +
                                      columns[i].typeName + ", SQL type " + std::to_string(columns[i].dataType) + ")";
            EXPECT_EQ(got.isNull, !expected.has_value()) << where;
            if (expected && !got.isNull) {
                EXPECT_EQ(got.text, *expected) << where;
            }
            EXPECT_FALSE(formFault(got, columns[i])) << where;
        }

    writeAll(connection, "t2", columns, rows);
    EXPECT_EQ(backend->query("SELECT count(*) FROM t2").at(0).at(0), std::to_string(rows.size()));
    EXPECT_EQ(backend->query(c.differing).at(0).at(0), "0") << c.differing;
    const std::vector<std::vector<RecordValue>> back = readAll(connection, "t2", columns);
    EXPECT_EQ(back, rows);
}

// SQLite keeps any value in any column: one not of its column's form is
// refused, naming the column, never converted into something it was not.
TEST(OdbcValuesOnSqlite, ValueNotOfItsTypesFormIsRefused) {
    const std::unique_ptr<Backend> backend = providers::kSqliteOdbc.make();
    backend->exec("CREATE TABLE t1 (id INTEGER PRIMARY KEY, i BIGINT, r DOUBLE, dt DATETIME, da DATE, b BIT)");
    backend->exec("INSERT INTO t1 VALUES (1, 'x', 'abc', 'yesterday', '2024-02-29 10:00:00', 'yes')");
    auto connection = std::make_shared<Connection>(std::make_shared<const Environment>());
    connection->check(connection->connect(u16(backend->connectionString().substr(std::string("odbc:").size()))));
    const std::vector<ColumnInfo> columns = columnsOf(connection, "t1");
    ASSERT_EQ(columns.size(), 6u);
    for (SQLUSMALLINT column = 2; column <= 6; ++column) {
        Statement statement(connection);
        run(statement, "SELECT * FROM t1");
        ASSERT_EQ(statement.check(SQLFetch(statement.get()), u"SELECT"), SQL_SUCCESS);
        try {
            readValue(statement, column, columns[column - 1], u"SELECT * FROM t1");
            ADD_FAILURE() << columns[column - 1].name << " was read, type " << columns[column - 1].dataType;
        } catch (const dataaccess::DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find("column " + columns[column - 1].name + " "), std::string::npos)
                << error.what();
        }
    }
}

// Each of `columns` compared NULL-safe and byte for byte between t1 and t2.
std::string differingOnMariaDb(const std::vector<std::string>& columns) {
    std::string sql = "SELECT count(*) FROM t1 JOIN t2 ON t1.id = t2.id WHERE 0";
    for (const std::string& c : columns)
        sql += " OR NOT (CAST(t1." + c + " AS BINARY) <=> CAST(t2." + c + " AS BINARY))";
    return sql;
}
std::string differingOnSqlite(const std::vector<std::string>& columns) {
    std::string sql = "SELECT count(*) FROM t1 JOIN t2 ON t1.id = t2.id WHERE 0";
    for (const std::string& c : columns)
        sql += " OR t1." + c + " IS NOT t2." + c + " OR typeof(t1." + c + ") <> typeof(t2." + c + ")";
    return sql;
}

const std::vector<std::string> kColumns = {"d",  "dbl", "f",  "dt", "ts", "da", "ti",
                                           "vb", "bl",  "tx", "ch", "b",  "ub", "lt"};

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kText = "I \xF0\x9F\x98\x80 \xC3\xBC 'q'  ";  // an emoji, a quote, trailing spaces
const std::string kTextSql = "'I \xF0\x9F\x98\x80 \xC3\xBC ''q''  '";
const std::string kLong = repeated("\xC3\xA9\xF0\x9F\x98\x80", 3000);

TypeCase mariaDb() {
    TypeCase c{
        "MariaDb",
        true,
        [] { return std::unique_ptr<Backend>(new providers::MariaDbBackend()); },
        "d DECIMAL(12,4), dbl DOUBLE, f FLOAT, dt DATETIME(6), ts TIMESTAMP(6) NULL, da DATE, ti TIME(6),"
        " vb VARBINARY(16), bl BLOB, tx VARCHAR(40) CHARACTER SET utf8mb4, ch CHAR(8), b BIT(1),"
        " ub BIGINT UNSIGNED, lt LONGTEXT CHARACTER SET utf8mb4",
        {"SET NAMES utf8mb4; INSERT INTO t1 VALUES (1, -12345678.12, 0.1, 0.1, '2024-02-29 13:05:09.123456',"
         " '2024-02-29 13:05:09.000001', '2024-02-29', '-838:59:59.000001', x'00ff10', REPEAT(x'00ff10', 5000), " +
             kTextSql + ", 'ab  ', b'1', 18446744073709551615, REPEAT('\xC3\xA9\xF0\x9F\x98\x80', 3000))",
         "INSERT INTO t1 (id) VALUES (2)",
         "INSERT INTO t1 VALUES (3, 0, 0.1e0 + 0.2e0, -1.5, '1000-01-01 00:00:00', '1970-01-02 00:00:00',"
         " '9999-12-31', '23:59:59.5', '', '', '', '', b'0', 0, '')"},
        {{"-12345678.1200", "0.1", "0.1", "2024-02-29 13:05:09.123456", "2024-02-29 13:05:09.000001", "2024-02-29",
          "-838:59:59.000001", "00ff10", repeated("00ff10", 5000), kText, "ab", "1", "18446744073709551615", kLong},
         Expected(14),
         {"0.0000", "0.30000000000000004", "-1.5", "1000-01-01 00:00:00.000000", "1970-01-02 00:00:00.000000",
          "9999-12-31", "23:59:59.500000", "", "", "", "", "0", "0", ""}},
        differingOnMariaDb(kColumns)};
    return c;
}

// The SQLite3 ODBC driver hands on a REAL as SQLite's text of it, fifteen
// digits, whatever C type is asked for: 0.1e0 + 0.2e0 comes as 0.3, a limit
// of the driver this case leaves out (MariaDB's above keeps every digit).
TypeCase sqliteOdbc() {
    TypeCase c{"SqliteOdbc",
               false,
               providers::kSqliteOdbc.make,
               "d DECIMAL(12,4), dbl DOUBLE, f FLOAT, dt DATETIME, ts TIMESTAMP, da DATE, ti TIME,"
               " vb VARBINARY(16), bl BLOB, tx VARCHAR(40), ch CHAR(8), b BIT, ub BIGINT, lt TEXT",
               {"INSERT INTO t1 VALUES (1, -12345678.12, 0.1, 0.1, '2024-02-29 13:05:09.123456',"
                " '2024-02-29 13:05:09.000001', '2024-02-29', '13:05:09.5', x'00ff10', zeroblob(10000),"
                " " + kTextSql + ", 'ab  ', 1, 9223372036854775807,"
                " replace(hex(zeroblob(3000)), '00', '\xC3\xA9\xF0\x9F\x98\x80'))",
                "INSERT INTO t1 (id) VALUES (2)",
                "INSERT INTO t1 VALUES (3, 0, 1e300, -1.5, '1000-01-01 00:00:00', '1970-01-02 00:00:00',"
                " '9999-12-31', '00:00:00', x'', x'', '', '', 0, -9223372036854775808, '')"},
               {{"-12345678.12", "0.1", "0.1", "2024-02-29 13:05:09.123456", "2024-02-29 13:05:09.000001",
                 "2024-02-29", "13:05:09.5", "00ff10", repeated("00", 10000), kText, "ab  ", "1",
                 "9223372036854775807", kLong},
                Expected(14),
                {"0", "1e+300", "-1.5", "1000-01-01 00:00:00", "1970-01-02 00:00:00", "9999-12-31", "00:00:00", "",
                 "", "", "", "0", "-9223372036854775808", ""}},
               differingOnSqlite(kColumns)};
    return c;
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcValues, ::testing::Values(mariaDb(), sqliteOdbc()),
                         [](const ::testing::TestParamInfo<TypeCase>& param) { return std::string(param.param.name); });

}  // namespace
