// The change record of an ODBC connection, through DbConnection, on
// MariaDB, SQLite through its ODBC driver, and PostgreSQL: the rows it
// holds are exactly those its UPDATEs changed (as the database itself
// shows them before and after), what it cannot follow makes it incomplete,
// and its inverse, applied, restores the table or names the conflicts.

#include "Backends.h"

#include <editdb/dataaccess/ChangeSet.h>
#include <editdb/dataaccess/ChangesetError.h>
#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbConnection.h>
#include <editdb/dataaccess/OdbcRecordFormat.h>
#include <editdb/dataaccess/UnsupportedError.h>
#include <editdb/dataaccess/Utf16.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

using dataaccess::ChangeConflict;
using dataaccess::ChangeRecordCapability;
using dataaccess::ChangeSet;
using dataaccess::DbConnection;

namespace providers {
namespace {

const Provider kPostgres{"Postgres", true, [] { return std::unique_ptr<Backend>(new PostgresBackend()); }};

// A keyed table of the test's own, the same on every server; `note` is text.
const char* const kItems =
    "CREATE TABLE item (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, note VARCHAR(40))";
const char* const kItemRows =
    "INSERT INTO item VALUES (1, 'one', 10, NULL), (2, 'two', 20, 'b'), (3, 'three', 30, 'c'),"
    " (4, 'four', 40, NULL), (5, 'five', 50, 'e')";
const char* const kItemColumns[] = {"id", "name", "qty", "note"};

using Snapshot = std::map<std::string, Values>;  // id -> the row's values

Snapshot snapshot(const Backend& backend) {
    Snapshot rows;
    for (const Values& row : backend.query("SELECT id, name, qty, note FROM item ORDER BY id"))
        rows[*row.at(0)] = row;
    return rows;
}

// How the record shows a value of item: integers bare, text quoted.
std::string literal(const std::optional<std::string>& value, bool text) {
    if (!value) return "NULL";
    return text ? "'" + *value + "'" : *value;
}

// One changed column of one row: key literal, column, before, after.
using Change = std::tuple<std::string, std::string, std::string, std::string>;

// What changed between two snapshots of item, column by column.
std::set<Change> changesBetween(const Snapshot& before, const Snapshot& after) {
    std::set<Change> changes;
    for (const auto& [id, row] : before)
        for (std::size_t c = 1; c < row.size(); ++c)
            if (row[c] != after.at(id)[c])
                changes.insert({id, kItemColumns[c], literal(row[c], c != 2), literal(after.at(id)[c], c != 2)});
    return changes;
}

std::set<Change> changesIn(const ChangeSet& record) {
    std::set<Change> changes;
    for (const dataaccess::ChangedRow& row : record.rows) {
        EXPECT_EQ(row.operation, dataaccess::ChangedRow::Operation::Update);
        EXPECT_EQ(row.key.size(), 1u);
        for (const dataaccess::ChangedColumn& column : row.columns)
            changes.insert({row.key.at(0).literal, column.name, column.before.literal, column.after.literal});
    }
    return changes;
}

class OdbcRecord : public ::testing::TestWithParam<Provider> {
protected:
    void SetUp() override {
        if (GetParam().needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
        backend = GetParam().make();
        backend->exec(kItems);
        backend->exec(kItemRows);
    }

    // Runs `texts` in one transaction, recording, and commits.
    ChangeSet record(DbConnection& connection, const std::vector<std::string>& texts) {
        connection.BeginTrans();
        connection.changeRecord()->startRecord();
        for (const std::string& text : texts) connection.Execute(dataaccess::fromUtf8(text));
        ChangeSet taken = connection.changeRecord()->takeRecord();
        connection.CommitTrans();
        return taken;
    }

    // The record's inverse, applied in a transaction of its own; rolled
    // back where it met a conflict, committed otherwise.
    dataaccess::AppliedChanges revert(DbConnection& connection, const ChangeSet& taken) {
        const ChangeSet inverse = dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(taken.payload));
        connection.BeginTrans();
        dataaccess::AppliedChanges applied =
            connection.changeRecord()->applyRecord(inverse, ChangeRecordCapability::ColumnMatch::ByName);
        if (applied.conflicts.empty()) connection.CommitTrans();
        else connection.RollbackTrans();
        return applied;
    }

    std::unique_ptr<Backend> backend;
};

// A second UPDATE of a row merges with the first (its first values before,
// its last after); a row set to the values it has is no change; a row
// changed and changed back is left out.
TEST_P(OdbcRecord, HoldsExactlyTheRowsChangedAndItsInverseRestoresThem) {
    DbConnection connection(backend->connectionString());
    const Snapshot before = snapshot(*backend);

    const ChangeSet taken = record(connection, {"UPDATE item SET qty = qty + 1 WHERE id <= 2",
                                                "UPDATE item SET note = 'x', qty = qty + 1 WHERE id = 2",
                                                "UPDATE item SET qty = 30 WHERE id = 3",
                                                "UPDATE item SET name = 'FOUR' WHERE id = 4",
                                                "UPDATE item SET name = 'four' WHERE id = 4",
                                                "SELECT * FROM item WHERE id = 5"});
    const Snapshot after = snapshot(*backend);

    EXPECT_EQ(taken.kind, dataaccess::ChangeRecordKind::OdbcRows);
    EXPECT_TRUE(taken.complete()) << taken.unrecorded.front().table << ": " << taken.unrecorded.front().reason;
    EXPECT_EQ(changesIn(taken), changesBetween(before, after));
    EXPECT_EQ(changesIn(taken), (std::set<Change>{{"1", "qty", "10", "11"},
                                                  {"2", "qty", "20", "22"},
                                                  {"2", "note", "'b'", "'x'"}}));
    ASSERT_FALSE(taken.reads.empty());
    for (const dataaccess::RecordRead& read : taken.reads) {
        EXPECT_GE(read.forText, 1u) << read.statement;
        EXPECT_LE(read.forText, 5u) << read.statement;  // the query needs no read
    }
    EXPECT_TRUE(std::any_of(taken.reads.begin(), taken.reads.end(),
                            [](const dataaccess::RecordRead& r) { return r.forText == 2 && r.afterText; }));

    const dataaccess::AppliedChanges applied = revert(connection, taken);
    EXPECT_TRUE(applied.conflicts.empty());
    EXPECT_EQ(applied.rows.size(), 2u);
    EXPECT_EQ(snapshot(*backend), before);
}

TEST_P(OdbcRecord, StartsOnlyInATransaction) {
    DbConnection connection(backend->connectionString());
    EXPECT_THROW(connection.changeRecord()->startRecord(), std::logic_error);
    EXPECT_THROW(connection.changeRecord()->takeRecord(), std::logic_error);
}

// After a cancel the record's own reads are refused like the caller's
// statements: none of them reaches the table.
TEST_P(OdbcRecord, CancelledConnectionRunsNoneOfItsReads) {
    DbConnection connection(backend->connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Cancel();
    try {
        connection.Execute(u"UPDATE item SET qty = 0 WHERE id = 1");
        ADD_FAILURE() << "the cancelled connection ran the UPDATE";
    } catch (const dataaccess::DatabaseError& error) {
        EXPECT_EQ(error.sqlState(), "HY008") << error.what();
    }
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.RollbackTrans();
    for (const dataaccess::RecordRead& read : taken.reads)
        EXPECT_EQ(read.statement.find("item"), std::string::npos) << read.statement;
    EXPECT_TRUE(taken.rows.empty());
}

// What the record cannot follow is named, with its reason, and none of
// its rows is passed off as recorded; the UPDATE it can follow still is.
TEST_P(OdbcRecord, NamesWhatItCannotFollow) {
    backend->exec("CREATE TABLE unkeyed (id INTEGER, qty INTEGER)");
    backend->exec("INSERT INTO unkeyed VALUES (1, 1)");
    struct Case {
        std::string text;
        std::string table;   // as the record names it; empty: whatever it says
        std::string reason;  // a part of its reason
    };
    const std::vector<Case> cases{
        {"DELETE FROM item WHERE id = 5", "", "DELETE"},
        {"INSERT INTO item VALUES (6, 'six', 60, NULL)", "", "INSERT"},
        {"UPDATE unkeyed SET qty = 2 WHERE id = 1", "unkeyed", "primary key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DbConnection connection(backend->connectionString());
        const ChangeSet taken = record(connection, {"UPDATE item SET qty = 0 WHERE id = 1", c.text});
        ASSERT_EQ(taken.unrecorded.size(), 1u);
        if (!c.table.empty()) {
            EXPECT_EQ(taken.unrecorded.front().table, c.table);
        }
        EXPECT_NE(taken.unrecorded.front().reason.find(c.reason), std::string::npos) << taken.unrecorded.front().reason;
        EXPECT_EQ(changesIn(taken), (std::set<Change>{{"1", "qty", "10", "0"}}));
        backend->exec("UPDATE item SET qty = 10 WHERE id = 1");
    }
}

// A row changed since the record, or gone, is a conflict: the caller's
// rollback leaves the rows that were applied before it as they were.
TEST_P(OdbcRecord, RevertNamesConflictsAndLeavesNothingHalfApplied) {
    DbConnection connection(backend->connectionString());
    const ChangeSet taken = record(connection, {"UPDATE item SET qty = -qty WHERE id IN (1, 2, 3)"});
    ASSERT_EQ(taken.rows.size(), 3u);
    backend->exec("UPDATE item SET qty = 99 WHERE id = 2");
    backend->exec("DELETE FROM item WHERE id = 3");
    const Snapshot before = snapshot(*backend);

    const dataaccess::AppliedChanges applied = revert(connection, taken);

    std::map<std::string, ChangeConflict::Kind> conflicts;
    for (const ChangeConflict& conflict : applied.conflicts) conflicts[conflict.change.key.at(0).literal] = conflict.kind;
    EXPECT_EQ(conflicts, (std::map<std::string, ChangeConflict::Kind>{{"2", ChangeConflict::Kind::Changed},
                                                                      {"3", ChangeConflict::Kind::Gone}}));
    EXPECT_EQ(snapshot(*backend), before);
}

// A record of another kind, or one whose table lost a recorded column,
// is refused whole, nothing applied.
TEST_P(OdbcRecord, RevertRefusesWhatItCannotApply) {
    DbConnection connection(backend->connectionString());
    const ChangeSet taken = record(connection, {"UPDATE item SET qty = 0, note = 'z' WHERE id IN (1, 2)"});
    ASSERT_EQ(taken.rows.size(), 2u);
    ChangeSet otherKind = taken;
    otherKind.kind = dataaccess::ChangeRecordKind::SqliteChangeset;
    ChangeSet damaged = taken;
    damaged.payload += "x";
    const auto apply = [&](const ChangeSet& change) {
        connection.BeginTrans();
        try {
            connection.changeRecord()->applyRecord(change, ChangeRecordCapability::ColumnMatch::ByName);
        } catch (...) {
            connection.RollbackTrans();
            throw;
        }
        connection.RollbackTrans();
    };

    EXPECT_THROW(apply(otherKind), dataaccess::UnsupportedError);
    EXPECT_THROW(apply(damaged), dataaccess::ChangesetError);
    // The inverse would set qty back, were the missing note not noticed first.
    backend->exec("ALTER TABLE item DROP COLUMN note");
    EXPECT_THROW(apply(dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(taken.payload))),
                 dataaccess::ChangesetError);
    EXPECT_EQ(backend->query("SELECT qty FROM item WHERE id <= 2 ORDER BY id"),
              (std::vector<Values>{{std::string("0")}, {std::string("0")}}));
}

INSTANTIATE_TEST_SUITE_P(Odbc, OdbcRecord, ::testing::Values(kMariaDb, kSqliteOdbc, kPostgres),
                         [](const ::testing::TestParamInfo<Provider>& tested) { return std::string(tested.param.name); });

class ServerRecord : public ::testing::Test {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
};

// The correction's three texts in sql_mode MSSQL: its bracketed names and
// its query, the flag and the target row each recorded once.
TEST_F(ServerRecord, MariaDbRecordsTheCorrection) {
    MariaDbBackend backend;
    backend.insert({testsupport::target(7, "A"), testsupport::otherMatch()});
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    for (const char* text : {testsupport::kFlagUpdate, testsupport::kProbe, testsupport::kTargetUpdate})
        connection.Execute(dataaccess::fromUtf8(text));
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.RollbackTrans();

    EXPECT_TRUE(taken.complete());
    ASSERT_EQ(taken.rows.size(), 1u);
    const dataaccess::ChangedRow& row = taken.rows.front();
    EXPECT_EQ(row.table, "GZS007");
    ASSERT_EQ(row.key.size(), 1u) << taken.payload;
    EXPECT_EQ(row.key.front().name, "SEQ");
    std::map<std::string, std::pair<std::string, std::string>> columns;
    for (const dataaccess::ChangedColumn& column : row.columns)
        columns[column.name] = {column.before.literal, column.after.literal};
    EXPECT_EQ(columns, (std::map<std::string, std::pair<std::string, std::string>>{{"GZS007006", {"7", "0"}},
                                                                                    {"SSSS014", {"0", "-1"}}}));
}

// MariaDB reads TIMESTAMP values in the session's time zone: a record
// taken at +02:00 is reverted, from a session in another zone, to the very
// instants it held.
TEST_F(ServerRecord, MariaDbRevertKeepsTimestampsExact) {
    MariaDbBackend backend;
    backend.exec("CREATE TABLE stamp (id INTEGER PRIMARY KEY, at TIMESTAMP(6) NULL DEFAULT NULL);"
                 "SET time_zone = '+00:00'; INSERT INTO stamp VALUES (1, '2024-02-29 13:05:09.123456'), (2, NULL)");
    const std::string instants = "SELECT id, UNIX_TIMESTAMP(at) FROM stamp ORDER BY id";
    const std::vector<Values> before = backend.query(instants);
    DbConnection recording(backend.connectionString());
    recording.Execute(u"SET time_zone = '+02:00'");
    recording.BeginTrans();
    recording.changeRecord()->startRecord();
    recording.Execute(u"UPDATE stamp SET at = '2025-01-01 00:00:00' WHERE id IN (1, 2)");
    const ChangeSet taken = recording.changeRecord()->takeRecord();
    recording.CommitTrans();
    EXPECT_EQ(dataaccess::odbcRecordOrigin(taken.payload).timeZone, "+02:00");
    ASSERT_EQ(taken.rows.size(), 2u);

    DbConnection reverting(backend.connectionString());
    reverting.Execute(u"SET time_zone = '-05:00'");
    reverting.BeginTrans();
    const dataaccess::AppliedChanges applied = reverting.changeRecord()->applyRecord(
        dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(taken.payload)),
        ChangeRecordCapability::ColumnMatch::ByName);
    reverting.CommitTrans();

    EXPECT_TRUE(applied.conflicts.empty());
    EXPECT_EQ(backend.query(instants), before);
}

// MariaDB's own shapes it cannot follow.
TEST_F(ServerRecord, MariaDbUpdateWithLimitIsNotFollowed) {
    MariaDbBackend backend;
    backend.exec(kItems);
    backend.exec(kItemRows);
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Execute(u"UPDATE item SET qty = 0 ORDER BY id LIMIT 2");
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.RollbackTrans();
    ASSERT_EQ(taken.unrecorded.size(), 1u);
    EXPECT_NE(taken.unrecorded.front().reason.find("UPDATE with"), std::string::npos) << taken.unrecorded.front().reason;
    EXPECT_TRUE(taken.rows.empty());
}

// A generated column follows the column it is computed from, and is no
// change of its own: the revert sets the assigned column back and the
// server computes the generated one again (setting it would be refused).
TEST_F(ServerRecord, MariaDbGeneratedColumnIsNotAChange) {
    MariaDbBackend backend;
    backend.exec("CREATE TABLE priced (id INTEGER PRIMARY KEY, qty INTEGER, doubled INTEGER AS (qty * 2) STORED);"
                 "INSERT INTO priced (id, qty) VALUES (1, 10), (2, 20)");
    const std::string rows = "SELECT id, qty, doubled FROM priced ORDER BY id";
    const std::vector<Values> before = backend.query(rows);
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Execute(u"UPDATE priced SET qty = qty + 1 WHERE id = 1");
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.CommitTrans();
    ASSERT_TRUE(taken.complete()) << taken.unrecorded.front().reason;
    ASSERT_EQ(taken.rows.size(), 1u);
    ASSERT_EQ(taken.rows.front().columns.size(), 1u);
    EXPECT_EQ(taken.rows.front().columns.front().name, "qty");

    connection.BeginTrans();
    const dataaccess::AppliedChanges applied = connection.changeRecord()->applyRecord(
        dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(taken.payload)),
        ChangeRecordCapability::ColumnMatch::ByName);
    connection.CommitTrans();
    EXPECT_TRUE(applied.conflicts.empty());
    EXPECT_EQ(backend.query(rows), before);
}

// What the record could not have followed, it does not put back either: a
// trigger created since the record was taken refuses the revert whole.
// And a key the server's collation still matches, though its bytes have
// changed since (case only), is a row changed since, not the recorded one.
TEST_F(ServerRecord, MariaDbRevertRefusesATriggerAndAKeyChangedInCase) {
    MariaDbBackend backend;
    backend.exec("CREATE TABLE coded (code VARCHAR(20) COLLATE utf8mb4_general_ci PRIMARY KEY, v INTEGER);"
                 "INSERT INTO coded VALUES ('abc', 1), ('def', 2); CREATE TABLE log (n INTEGER)");
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Execute(u"UPDATE coded SET v = v + 10");
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.CommitTrans();
    ASSERT_TRUE(taken.complete()) << taken.unrecorded.front().reason;
    const ChangeSet inverse = dataaccess::readOdbcRecord(dataaccess::invertOdbcRecord(taken.payload));
    const auto apply = [&] {
        connection.BeginTrans();
        dataaccess::AppliedChanges applied =
            connection.changeRecord()->applyRecord(inverse, ChangeRecordCapability::ColumnMatch::ByName);
        connection.RollbackTrans();
        return applied;
    };

    backend.exec("CREATE TRIGGER logged AFTER UPDATE ON coded FOR EACH ROW INSERT INTO log VALUES (NEW.v)");
    try {
        apply();
        ADD_FAILURE() << "a revert through a trigger was applied";
    } catch (const dataaccess::ChangesetError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot be put back, as it has triggers"), std::string::npos)
            << error.what();
        connection.RollbackTrans();
    }
    EXPECT_EQ(backend.query("SELECT COUNT(*) FROM log").front().front(), "0");

    backend.exec("DROP TRIGGER logged; UPDATE coded SET code = 'ABC' WHERE code = 'abc'");
    const dataaccess::AppliedChanges applied = apply();
    ASSERT_EQ(applied.conflicts.size(), 1u);
    EXPECT_EQ(applied.conflicts.front().kind, ChangeConflict::Kind::Changed);
    EXPECT_EQ(applied.conflicts.front().change.key.front().literal, "'abc'");
}

// PostgreSQL's own dialect: a schema-qualified table, "quoted" names and
// an E'' string with a backslash escape.
TEST_F(ServerRecord, PostgresDialect) {
    PostgresBackend backend;
    backend.exec("CREATE SCHEMA app; CREATE TABLE app.\"Stock Item\" (\"Id\" INTEGER PRIMARY KEY, label TEXT);"
                 "INSERT INTO app.\"Stock Item\" VALUES (1, 'a'), (2, 'b')");
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Execute(u"UPDATE app.\"Stock Item\" AS s SET label = E'it\\'s' WHERE s.\"Id\" = 2");
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.CommitTrans();

    EXPECT_TRUE(taken.complete()) << taken.unrecorded.front().reason;
    ASSERT_EQ(taken.rows.size(), 1u);
    EXPECT_EQ(taken.rows.front().key.at(0).name, "Id");
    EXPECT_EQ(taken.rows.front().key.at(0).literal, "2");
    ASSERT_EQ(taken.rows.front().columns.size(), 1u);
    EXPECT_EQ(taken.rows.front().columns.front().after.literal, "'it''s'");
    EXPECT_EQ(backend.query("SELECT label FROM app.\"Stock Item\" WHERE \"Id\" = 2"),
              (std::vector<Values>{{std::string("it's")}}));
}

// A PostgreSQL rule that does something else instead of the UPDATE
// changes rows the record never read: the record names the table rather
// than hold what its reads saw.
TEST_F(ServerRecord, PostgresRuleMakesTheRecordIncomplete) {
    PostgresBackend backend;
    backend.exec(std::string(kItems) + ";" + kItemRows +
                 "; CREATE TABLE tally (n INTEGER); INSERT INTO tally VALUES (1), (2), (3);"
                 " CREATE RULE elsewhere AS ON UPDATE TO item DO INSTEAD UPDATE tally SET n = n + 1");
    DbConnection connection(backend.connectionString());
    connection.BeginTrans();
    connection.changeRecord()->startRecord();
    connection.Execute(u"UPDATE item SET qty = 0 WHERE id = 1");
    const ChangeSet taken = connection.changeRecord()->takeRecord();
    connection.CommitTrans();

    ASSERT_EQ(taken.unrecorded.size(), 1u);
    EXPECT_EQ(taken.unrecorded.front().table, "item");
    EXPECT_TRUE(taken.rows.empty());
    EXPECT_EQ(backend.query("SELECT sum(n) FROM tally"), (std::vector<Values>{{std::string("9")}}));
}

// A second connection that writes a row the record holds waits for the
// record's locks, and gives up at its own short lock timeout.
struct Writer {
    const Provider* provider;
    const char* shortLockWait;
};

class ConcurrentWriter : public ::testing::TestWithParam<Writer> {};

TEST_P(ConcurrentWriter, WaitsForTheRecordsLocks) {
    if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    const std::unique_ptr<Backend> backend = GetParam().provider->make();
    backend->exec(kItems);
    backend->exec(kItemRows);
    DbConnection recording(backend->connectionString());
    recording.BeginTrans();
    recording.changeRecord()->startRecord();
    recording.Execute(u"UPDATE item SET qty = 0 WHERE id BETWEEN 1 AND 2");

    DbConnection writer(backend->connectionString());
    writer.Execute(dataaccess::fromUtf8(GetParam().shortLockWait));
    EXPECT_THROW(writer.Execute(u"UPDATE item SET qty = 7 WHERE id = 2"), dataaccess::DatabaseError);

    const ChangeSet taken = recording.changeRecord()->takeRecord();
    recording.CommitTrans();
    EXPECT_TRUE(taken.complete());
    EXPECT_EQ(changesIn(taken), (std::set<Change>{{"1", "qty", "10", "0"}, {"2", "qty", "20", "0"}}));
}

INSTANTIATE_TEST_SUITE_P(Servers, ConcurrentWriter,
                         ::testing::Values(Writer{&kMariaDb, "SET innodb_lock_wait_timeout = 1"},
                                           Writer{&kPostgres, "SET lock_timeout = '1s'"}),
                         [](const ::testing::TestParamInfo<Writer>& tested) {
                             return std::string(tested.param.provider->name);
                         });

}  // namespace
}  // namespace providers
