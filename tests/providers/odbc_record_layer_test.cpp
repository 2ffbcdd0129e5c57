// The ODBC record through the data-access layer, on statements the
// correction does not send: seeded random tables and UPDATEs whose record,
// turned round and applied, gives every table back exactly, and applied
// again gives the changed tables; MariaDB's types, and texts its
// collations call equal, put back byte for byte; a conflict found by
// bytes, not by the collation; and another connection kept out of the rows
// a record holds until its transaction ends.

#include "RecordDatabases.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbConnection.h>
#include <editdb/dataaccess/OdbcRecordFormat.h>
#include <editdb/dataaccess/Utf16.h>

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace testsupport;
using dataaccess::ChangeRecordCapability;
using dataaccess::ChangeSet;
using dataaccess::DatabaseError;
using dataaccess::DbConnection;

namespace providers {
namespace {

void execute(DbConnection& connection, const std::string& sql) { connection.Execute(dataaccess::fromUtf8(sql)); }

ChangeRecordCapability& recordOf(DbConnection& connection) {
    ChangeRecordCapability* record = connection.changeRecord();
    if (!record) throw std::runtime_error("the connection offers no record of changed rows");
    return *record;
}

// Runs `statements` in one transaction with the record started, and
// hands over the record, committed.
ChangeSet recordedRun(const RecordDatabase& db, const std::vector<std::string>& statements) {
    DbConnection connection(db.connectionString());
    connection.BeginTrans();
    recordOf(connection).startRecord();
    for (const std::string& sql : statements) execute(connection, sql);
    ChangeSet record = recordOf(connection).takeRecord();
    connection.CommitTrans();
    return record;
}

// Applies `record` in a transaction of its own, committed where it met no
// conflict and rolled back where it did; returns what it met.
std::vector<dataaccess::ChangeConflict> apply(const RecordDatabase& db, const ChangeSet& record) {
    DbConnection connection(db.connectionString());
    connection.BeginTrans();
    dataaccess::AppliedChanges applied =
        recordOf(connection).applyRecord(record, ChangeRecordCapability::ColumnMatch::ByName);
    if (applied.conflicts.empty()) connection.CommitTrans();
    else connection.RollbackTrans();
    return applied.conflicts;
}

ChangeSet invertedRecord(const ChangeSet& record) {
    return dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(record.payload));
}

// A table of the random round trip: its key columns, in key order, and
// every column's declaration, in the table's order. Besides the data
// columns a and c (text) and b (integer) that the statements assign, the
// key stands first, last, or in another order than the table's columns.
struct RandomTable {
    std::string name;
    std::vector<std::string> keyColumns;
    std::vector<bool> keyIsText;
    std::string declarations;
};

const std::vector<RandomTable> kRandomTables{
    {"pairs", {"k1", "k2"}, {false, true},
     "k1 INTEGER NOT NULL, k2 VARCHAR(20) NOT NULL, a VARCHAR(20), b INTEGER, c VARCHAR(20)"},
    {"numbered", {"id"}, {false}, "id INTEGER NOT NULL, a VARCHAR(20), b INTEGER, c VARCHAR(20)"},
    {"coded", {"code"}, {true}, "code VARCHAR(20) NOT NULL, a VARCHAR(20), b INTEGER, c VARCHAR(20)"},
    {"keyedlast", {"id"}, {false}, "a VARCHAR(20), b INTEGER, c VARCHAR(20), id INTEGER NOT NULL"},
    {"keyswapped", {"k1", "k2"}, {false, true},
     "k2 VARCHAR(20) NOT NULL, a VARCHAR(20), b INTEGER, k1 INTEGER NOT NULL, c VARCHAR(20)"},
};

const std::vector<const char*> kTexts{"NULL", "''", "'abc'", "'abc '", "'ABC'", "'x''y'", "'  '"};
const std::vector<const char*> kIntegers{"NULL", "0", "-7", "42"};

std::string keyList(const RandomTable& table) {
    std::string list;
    for (const std::string& column : table.keyColumns) list += (list.empty() ? "" : ", ") + column;
    return list;
}

class RandomDraw {
public:
    explicit RandomDraw(unsigned seed) : engine_(seed) {}
    std::size_t below(std::size_t n) { return engine_() % n; }
    template <typename T>
    const T& pick(const std::vector<T>& values) {
        return values[below(values.size())];
    }

private:
    std::mt19937 engine_;
};

void createRandomTables(const RecordDatabase& db, RandomDraw& draw) {
    for (const RandomTable& table : kRandomTables) {
        db.exec("CREATE TABLE " + table.name + " (" + table.declarations + ", PRIMARY KEY (" + keyList(table) + "))" +
                db.tableOptions());
        std::set<std::string> keys;
        std::string values;
        for (std::size_t i = 0, count = draw.below(13); i < count; ++i) {
            std::string key;
            for (bool text : table.keyIsText)
                key += (key.empty() ? "" : ", ") +
                       (text ? "'k" + std::to_string(draw.below(5)) + "'" : std::to_string(draw.below(8)));
            if (!keys.insert(key).second) continue;
            values += std::string(values.empty() ? "" : ", ") + "(" + key + ", " + draw.pick(kTexts) + ", " +
                      draw.pick(kIntegers) + ", " + draw.pick(kTexts) + ")";
        }
        if (!values.empty())
            db.exec("INSERT INTO " + table.name + " (" + keyList(table) + ", a, b, c) VALUES " + values);
    }
}

// A single-table UPDATE the record follows: one to three of the data
// columns assigned, a condition on data or key columns, or none.
std::string randomUpdate(RandomDraw& draw) {
    const RandomTable& table = draw.pick(kRandomTables);
    const std::vector<std::string> textValues{"NULL", "''", "'abc'", "'abc '", "'ABC'", "'x''y'", "c", "a"};
    const std::vector<std::string> integerValues{"NULL", "0", "-7", "b + 1", "42"};
    std::vector<std::string> assignments;
    for (const char* column : {"a", "b", "c"})
        if (draw.below(2) == 0)
            assignments.push_back(std::string(column) + " = " +
                                  (column[0] == 'b' ? draw.pick(integerValues) : draw.pick(textValues)));
    if (assignments.empty()) assignments.push_back("b = " + draw.pick(integerValues));
    const std::vector<std::string> conditions{"",           " WHERE a = 'abc'", " WHERE b > 0",
                                              " WHERE b IS NULL", " WHERE c = 'ABC' OR a IS NULL",
                                              " WHERE a <> c",    " WHERE " + table.keyColumns[0] + " < " +
                                                                      (table.keyIsText[0] ? "'k3'" : "4")};
    std::string sql = "UPDATE " + table.name + " SET ";
    for (std::size_t i = 0; i < assignments.size(); ++i) sql += (i ? ", " : "") + assignments[i];
    return sql + draw.pick(conditions);
}

// Every random table's rows by key, each value as the record shows it.
using TableRows = std::map<std::pair<std::string, std::string>, std::vector<std::pair<std::string, std::string>>>;

TableRows randomTableRows(const RecordDatabase& db) {
    TableRows rows;
    for (const RandomTable& table : kRandomTables) {
        for (const Values& row : db.query("SELECT " + keyList(table) + ", a, b, c FROM " + table.name)) {
            std::vector<std::string> key;
            for (std::size_t i = 0; i < table.keyColumns.size(); ++i)
                key.push_back(table.keyColumns[i] + "=" +
                              (table.keyIsText[i] ? textLiteral(row.at(i)) : integerLiteral(row.at(i))));
            const std::size_t data = table.keyColumns.size();
            rows[{table.name, keyText(key)}] = {{"a", textLiteral(row.at(data))},
                                       {"b", integerLiteral(row.at(data + 1))},
                                       {"c", textLiteral(row.at(data + 2))}};
        }
    }
    return rows;
}

RecordRows difference(const TableRows& before, const TableRows& after) {
    RecordRows changed;
    for (const auto& [key, values] : before) {
        const auto& now = after.at(key);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i].second != now[i].second) changed[key][values[i].first] = {values[i].second, now[i].second};
    }
    return changed;
}

class OdbcLayerRecord : public ::testing::TestWithParam<RecordProvider> {
protected:
    void SetUp() override {
        if (GetParam().needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
};

// Seeded tables and UPDATEs, several in one transaction, some changing a
// row more than once or back to what it was: the record holds each row's
// first value and its last, exactly as the tables changed; turned round it
// gives every table back; applied again it gives the changed tables.
TEST_P(OdbcLayerRecord, RandomUpdatesRoundTripThroughUndoAndRevert) {
    for (unsigned seed = 1; seed <= 15; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::unique_ptr<RecordDatabase> db = GetParam().make();
        RandomDraw draw(seed);
        createRandomTables(*db, draw);
        std::vector<std::string> statements;
        for (std::size_t i = 0, count = 1 + draw.below(6); i < count; ++i) statements.push_back(randomUpdate(draw));
        std::string trace;
        for (const std::string& sql : statements) trace += sql + "\n";
        SCOPED_TRACE(trace);
        const std::string original = db->dump();
        const TableRows before = randomTableRows(*db);

        const ChangeSet record = recordedRun(*db, statements);
        const std::string changed = db->dump();

        ASSERT_TRUE(record.complete()) << record.unrecorded.front().table << ": " << record.unrecorded.front().reason;
        EXPECT_EQ(recordRows(record.rows), difference(before, randomTableRows(*db)));
        EXPECT_EQ(recordRows(dataaccess::readOdbcRecord(record.payload).rows), recordRows(record.rows))
            << "the payload reads back as the rows shown";
        ASSERT_TRUE(apply(*db, invertedRecord(record)).empty());
        EXPECT_EQ(db->dump(), original) << "undone";
        ASSERT_TRUE(apply(*db, record).empty());
        EXPECT_EQ(db->dump(), changed) << "reverted back";
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, OdbcLayerRecord, ::testing::Values(kRecordMariaDb, kRecordSqliteOdbc),
                         RecordProviderName());

class MariaDbLayerRecord : public ::testing::Test {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
        db = makeMariaDbDatabase();
    }
    std::unique_ptr<RecordDatabase> db;
};

// One column of one row changed from `before` to `after` (SQL expressions).
struct TypeCase {
    const char* column;
    const char* before;
    const char* after;
};

// Each value of MariaDB's types put back exactly, through the record
// turned round, and the change made again through the record as it was
// taken: digits of a decimal's scale, a double's every digit, microseconds,
// bytes with a trailing zero, and texts that the default collation calls
// equal ('abc ' and 'abc', 'ABC' and 'abc', '  ' and '').
TEST_F(MariaDbLayerRecord, TypesRoundTripThroughUndoAndRevert) {
    const std::vector<TypeCase> cases{
        {"d", "1.5", "123456.7891"},
        {"d", "NULL", "0.0001"},
        {"d", "-99999999.9999", "NULL"},
        {"f", "0.1", "1e300"},
        {"f", "1e0 / 3e0", "-2.5e-300"},
        {"f", "NULL", "0"},
        {"dt", "'2024-02-29 13:05:09.123456'", "'1000-01-01 00:00:00.000001'"},
        {"dt", "'9999-12-31 23:59:59.999999'", "NULL"},
        {"ts", "'2001-03-04 05:06:07.000008'", "'2030-06-15 12:00:00.5'"},
        {"ts", "NULL", "'1999-12-31 23:59:59.999999'"},
        {"vb", "x'00ff'", "x''"},
        {"vb", "x''", "NULL"},
        {"vb", "x'41'", "x'4100'"},
        {"t", "'abc '", "'abc'"},
        {"t", "'ABC'", "'abc'"},
        {"t", "''", "NULL"},
        {"t", "NULL", "''"},
        {"t", "''", "'  '"},
        {"t", "CONVERT(x'C3A9F09F9880' USING utf8mb4)", "'x'"},
        {"t", "'it''s'", "CONVERT(x'E282AC' USING utf8mb4)"},
    };
    db->exec("CREATE TABLE typed (id INTEGER PRIMARY KEY, d DECIMAL(12,4), f DOUBLE, dt DATETIME(6),"
             " ts TIMESTAMP(6) NULL DEFAULT NULL, vb VARBINARY(16), t VARCHAR(40))" +
             db->tableOptions());
    std::vector<std::string> updates;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        db->exec("INSERT INTO typed (id, " + std::string(cases[i].column) + ") VALUES (" + id + ", " +
                 cases[i].before + ")");
        updates.push_back("UPDATE typed SET " + std::string(cases[i].column) + " = " + cases[i].after +
                          " WHERE id = " + id);
    }
    const std::string original = db->dump();

    const ChangeSet record = recordedRun(*db, updates);
    const std::string changed = db->dump();

    ASSERT_TRUE(record.complete()) << record.unrecorded.front().reason;
    EXPECT_EQ(record.rows.size(), cases.size());
    ASSERT_TRUE(apply(*db, invertedRecord(record)).empty());
    EXPECT_EQ(db->dump(), original) << "undone";
    ASSERT_TRUE(apply(*db, record).empty());
    EXPECT_EQ(db->dump(), changed) << "reverted back";
}

// A value the collation calls equal to the one recorded, but not byte for
// byte (a case, a trailing space), is a conflict: applying the record
// must not write over it. Every other row applies.
TEST_F(MariaDbLayerRecord, ConflictIsFoundByBytesNotByTheCollation) {
    db->exec("CREATE TABLE labels (id INTEGER PRIMARY KEY, t VARCHAR(20))" + db->tableOptions());
    db->exec("INSERT INTO labels VALUES (1, 'abc '), (2, 'ABC'), (3, 'x')");
    const ChangeSet record = recordedRun(*db, {"UPDATE labels SET t = 'abc' WHERE id < 3",
                                               "UPDATE labels SET t = 'y' WHERE id = 3"});
    ASSERT_EQ(record.rows.size(), 3u);
    db->exec("UPDATE labels SET t = 'abc ' WHERE id = 1");
    db->exec("UPDATE labels SET t = 'ABC' WHERE id = 2");
    const std::string beforeUndo = db->dump();

    const std::vector<dataaccess::ChangeConflict> conflicts = apply(*db, invertedRecord(record));

    std::set<std::string> conflictKeys;
    for (const dataaccess::ChangeConflict& conflict : conflicts) {
        EXPECT_EQ(conflict.kind, dataaccess::ChangeConflict::Kind::Changed);
        ASSERT_EQ(conflict.change.key.size(), 1u);
        conflictKeys.insert(conflict.change.key.front().literal);
    }
    EXPECT_EQ(conflictKeys, (std::set<std::string>{"1", "2"}));
    EXPECT_EQ(db->dump(), beforeUndo);
}

// A recorded transaction holds the rows its UPDATE read and changed, and
// the range its condition scanned, until it ends: another connection that
// writes there waits and times out, never gets in between; the record,
// taken at the end, is what the rows went through.
TEST_F(MariaDbLayerRecord, AnotherWriterWaitsUntilTheRecordedTransactionEnds) {
    db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, grp VARCHAR(10), qty INTEGER)" + db->tableOptions());
    std::string rows;
    for (int id = 1; id <= 12; ++id)
        rows += (id > 1 ? ", (" : "(") + std::to_string(id) + (id % 3 == 0 ? ", 'x', " : ", 'y', ") +
                std::to_string(id) + ")";
    db->exec("INSERT INTO items VALUES " + rows);
    const auto itemRows = [&] { return db->query("SELECT id, grp, qty FROM items ORDER BY id"); };
    const std::vector<Values> before = itemRows();

    DbConnection recording(db->connectionString());
    recording.BeginTrans();
    recordOf(recording).startRecord();
    execute(recording, "UPDATE items SET qty = qty + 100 WHERE grp = 'x'");

    DbConnection other(db->connectionString());
    execute(other, "SET SESSION innodb_lock_wait_timeout = 1");
    for (const char* write : {"UPDATE items SET qty = -1 WHERE id = 3",  // a row the record holds
                              "UPDATE items SET qty = -1 WHERE id = 4",  // scanned, not matched
                              "INSERT INTO items VALUES (13, 'x', 0)"}) {  // into the scanned range
        SCOPED_TRACE(write);
        try {
            execute(other, write);
            ADD_FAILURE() << "the other connection wrote while the record's transaction was open";
        } catch (const DatabaseError& error) {
            EXPECT_NE(std::string(error.what()).find("Lock wait timeout"), std::string::npos) << error.what();
        }
    }
    const ChangeSet record = recordOf(recording).takeRecord();
    recording.CommitTrans();
    const std::vector<Values> after = itemRows();

    RecordRows expected;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after.at(i))
            expected[{"items", "id=" + *before[i][0] + ";"}]["qty"] = {*before[i][2], *after[i][2]};
    EXPECT_EQ(expected.size(), 4u);
    EXPECT_EQ(recordRows(record.rows), expected);
    EXPECT_EQ(after.size(), before.size()) << "the insert got in";
    execute(other, "UPDATE items SET qty = -1 WHERE id = 4");  // and gets in once it has ended
    EXPECT_EQ(db->query("SELECT qty FROM items WHERE id = 4"), (std::vector<Values>{{std::string("-1")}}));
}

// The other way round: a row that another transaction holds makes the
// recorded UPDATE fail once the lock wait times out, with nothing changed,
// rather than be passed over or recorded half.
TEST_F(MariaDbLayerRecord, ARowHeldElsewhereFailsTheRecordedUpdateCleanly) {
    db->exec("CREATE TABLE items (id INTEGER PRIMARY KEY, grp VARCHAR(10), qty INTEGER)" + db->tableOptions());
    db->exec("INSERT INTO items VALUES (1, 'x', 1), (2, 'y', 2), (3, 'x', 3)");
    DbConnection holder(db->connectionString());
    holder.BeginTrans();
    execute(holder, "UPDATE items SET qty = 30 WHERE id = 3");
    const std::string original = db->dump();  // the holder's change is not committed

    DbConnection recording(db->connectionString());
    execute(recording, "SET SESSION innodb_lock_wait_timeout = 1");
    recording.BeginTrans();
    recordOf(recording).startRecord();
    EXPECT_THROW(execute(recording, "UPDATE items SET qty = qty + 100 WHERE grp = 'x'"), DatabaseError);
    recording.RollbackTrans();
    holder.RollbackTrans();

    EXPECT_EQ(db->dump(), original);
}

}  // namespace
}  // namespace providers
