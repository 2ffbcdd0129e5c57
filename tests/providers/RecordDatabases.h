#pragma once

// The databases the ODBC record's end-to-end tests run on: each reached by
// the layer and the host through ODBC, and read and written outside them
// (the server's own client, or the sqlite3 C API), so that what a test
// compares never passes through the code under test.

#include "Backends.h"

#include <editdb/dataaccess/ChangeSet.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace providers {

class RecordDatabase {
public:
    virtual ~RecordDatabase() = default;

    virtual const char* name() const = 0;
    virtual std::string connectionString() const = 0;
    virtual void exec(const std::string& sql) const = 0;
    virtual std::vector<Values> query(const std::string& sql) const = 0;
    // What ends a CREATE TABLE so that the table is transactional and its
    // text compares as the server compares by default (MariaDB: case and
    // trailing spaces ignored).
    virtual std::string tableOptions() const = 0;
    // Every table's rows, every value as its exact bytes with NULL apart
    // from empty: two dumps are equal only for databases that hold the same.
    virtual std::string dump() const = 0;

    // GZS007, with a primary key the record can use, and its rows.
    virtual void insert(const std::vector<Row>& rows) const = 0;
    virtual std::vector<Row> rows() const = 0;  // in insertion order
    // The key the record shows for GZS007's row `row`, the `index`th inserted,
    // as "NAME=LITERAL;".
    virtual std::string gzs007Key(const Row& row, std::size_t index) const = 0;
};

// GZS007 on the fixture's MariaDB server (MariaDbBackend: key SEQ, sql_mode
// MSSQL), or in an SQLite file reached through the SQLite3 ODBC driver
// (key GUID, no trigger).
std::unique_ptr<RecordDatabase> makeMariaDbDatabase();
std::unique_ptr<RecordDatabase> makeSqliteOdbcDatabase();

struct RecordProvider {
    const char* name;
    bool needsServer;
    std::unique_ptr<RecordDatabase> (*make)();
};
extern const RecordProvider kRecordMariaDb;
extern const RecordProvider kRecordSqliteOdbc;

// Names a case after its provider, and its case where it has one.
struct RecordProviderName {
    std::string operator()(const ::testing::TestParamInfo<RecordProvider>& info) const { return info.param.name; }
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<std::tuple<RecordProvider, Case>>& info) const {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    }
};

// A changed row as the tests compare it: (table, "KEY=LITERAL;..."), and
// each changed column's literals before and after. The key's columns are
// sorted by name: which order a record gives them in is its own affair.
using ColumnChanges = std::map<std::string, std::pair<std::string, std::string>>;
using RecordRows = std::map<std::pair<std::string, std::string>, ColumnChanges>;

// "NAME=LITERAL" of each key column, as the tests' form of a key.
std::string keyText(std::vector<std::string> columns);

// A record's rows in that form, leaving out a column whose value before is
// its value after (a row changed and changed back), and a row left with none.
RecordRows recordRows(const std::vector<dataaccess::ChangedRow>& rows);

// The literal the record shows for a value of an INTEGER or a character
// column: 12, 'it''s', NULL.
std::string integerLiteral(const std::optional<std::string>& value);
std::string textLiteral(const std::optional<std::string>& value);

// What changed in GZS007 between `before` and `after` (insertion order),
// read from the table itself.
RecordRows gzs007Difference(const RecordDatabase& database, const std::vector<Row>& before,
                            const std::vector<Row>& after);

}  // namespace providers
