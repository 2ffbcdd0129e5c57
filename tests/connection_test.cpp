// The data-access layer's connection and query on real SQLite files, and
// the plug-in on connections that are closed or cannot open.

#include "TestSupport.h"

#include <editdb/dataaccess/ConnectionStringError.h>
#include <editdb/dataaccess/ParsedConnectionString.h>
#include <editdb/dataaccess/SqliteChangesetFormat.h>
#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbQuery.h>
#include <editdb/dataaccess/UnsupportedError.h>
#include <editdb/dataaccess/Utf16.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;
using dataaccess::DbConnection;
using dataaccess::DbQuery;

namespace {

class SqliteConnection : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};
};

TEST_F(SqliteConnection, ClosedConnectionOpensItselfForThePlugin) {
    db.insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}, Row{"G-other", kGroup, "B", kParent, 1, 0}});
    LoadedPlugin plugin;
    DbConnection connection(db.path().string());
    ASSERT_FALSE(connection.Connected());

    plugin.call(&connection);

    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(db.rows().front(), (Row{kTargetGuid, kGroup, "A", kParent, 0, -1}));
}

// Runs `call` and answers with the SQLite code it failed with, 0 if none.
template <typename Call>
long failureCode(Call call) {
    try {
        call();
    } catch (const dataaccess::DatabaseError& error) {
        return error.code();
    }
    return 0;
}

// Cancel from another thread stops the statement running, and every one
// after it, with SQLite's own SQLITE_INTERRUPT; the transaction is still
// the caller's to end, and ends as SQLite left it.
TEST_F(SqliteConnection, CancelStopsTheRunningStatementAndEveryLaterOne) {
    db.insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}});
    DbConnection connection(db.path().string());
    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014 = -1");
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.Cancel();
    });
    // Counts for ever, unless cancelled.
    const long running = failureCode([&] {
        connection.Execute(u"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) SELECT count(*) FROM c");
    });
    canceller.join();

    EXPECT_EQ(running, SQLITE_INTERRUPT);
    EXPECT_EQ(failureCode([&] { connection.Execute(u"update GZS007 set SSSS014 = 5"); }), SQLITE_INTERRUPT);
    EXPECT_EQ(failureCode([&] {
                  DbQuery query;
                  query.Connection(&connection);
                  query.SQL() = {u"select 1"};
                  query.Open();
              }),
              SQLITE_INTERRUPT);
    connection.RollbackTrans();  // SQLite rolled back already: nothing is left to undo
    EXPECT_EQ(db.rows().front().ssss014, 0);
}

// A connection cancelled before it opens is cancelled once open; and a
// transaction that a statement ended (a COMMIT sent as text) still makes
// RollbackTrans fail, for the caller to hear of it.
TEST_F(SqliteConnection, CancelHoldsForALaterSessionAndRollbackStillTellsOfACommitByText) {
    DbConnection cancelled(db.path().string());
    cancelled.Cancel();
    EXPECT_EQ(failureCode([&] { cancelled.Execute(u"select 1"); }), SQLITE_INTERRUPT);

    DbConnection connection(db.path().string());
    connection.BeginTrans();
    connection.Execute(u"COMMIT");
    EXPECT_NE(failureCode([&] { connection.RollbackTrans(); }), 0);
}

// The record holds each row once, as first and last seen, with its key;
// every kind of value comes back as the SQL literal that writes it.
TEST(SqliteCapture, RecordsEveryKindOfChangeAndValue) {
    TempDir dir;
    SqliteFile file{dir / "kinds.db",
                    "CREATE TABLE t (id INTEGER PRIMARY KEY, r REAL, b BLOB, s TEXT, n);"
                    "INSERT INTO t VALUES (1, 1.5, x'00ff', 'it''s', NULL), (3, -2.0, NULL, 'gone', 7);"
                    "CREATE TABLE plain (x);"};
    DbConnection connection(file.path().string());
    dataaccess::ChangeRecordCapability* changes = connection.changeRecord();
    ASSERT_NE(changes, nullptr);
    changes->startRecord();
    connection.Execute(u"UPDATE t SET r = 0.1, s = 'first' WHERE id = 1; UPDATE t SET s = NULL WHERE id = 1;"
                       u"INSERT INTO t VALUES (2, 2.0, NULL, 'x', 3); DELETE FROM t WHERE id = 3;"
                       u"INSERT INTO plain VALUES (1)");
    const dataaccess::ChangeSet record = changes->takeRecord();
    EXPECT_EQ(record.kind, dataaccess::ChangeRecordKind::SqliteChangeset);

    using Operation = dataaccess::ChangedRow::Operation;
    ASSERT_EQ(record.rows.size(), 3u);
    const auto columns = [](const dataaccess::ChangedRow& row) {
        std::string text;
        for (const auto& column : row.columns)
            text += column.name + ":" + (column.before.known ? column.before.literal : "-") + ">" +
                    (column.after.known ? column.after.literal : "-") + " ";
        return text;
    };
    EXPECT_EQ(record.rows[0].operation, Operation::Update);
    EXPECT_EQ(record.rows[0].key[0].literal, "1");
    EXPECT_EQ(columns(record.rows[0]), "r:1.5>0.1 s:'it''s'>NULL ");
    EXPECT_EQ(record.rows[1].operation, Operation::Insert);
    EXPECT_EQ(columns(record.rows[1]), "id:->2 r:->2.0 b:->NULL s:->'x' n:->3 ");
    EXPECT_EQ(record.rows[2].operation, Operation::Delete);
    EXPECT_EQ(columns(record.rows[2]), "id:3>- r:-2.0>- b:NULL>- s:'gone'>- n:7>- ");
    ASSERT_EQ(record.unrecorded.size(), 1u);
    EXPECT_EQ(record.unrecorded[0].table, "plain");
    EXPECT_EQ(record.unrecorded[0].reason, "it has no declared primary key");

    // Undone by its inverse, the table is as it was; a blob survives the trip.
    connection.BeginTrans();
    dataaccess::ChangeSet inverse = record;
    inverse.payload = dataaccess::invertChangeset(record.payload);
    const dataaccess::AppliedChanges undone =
        changes->applyRecord(inverse, dataaccess::ChangeRecordCapability::ColumnMatch::ByPosition);
    connection.CommitTrans();
    EXPECT_TRUE(undone.conflicts.empty());
    EXPECT_EQ(file.count("SELECT count(*) FROM t WHERE id = 1 AND r = 1.5 AND b = x'00ff' AND s = 'it''s'"), 1);
    EXPECT_EQ(file.count("SELECT count(*) FROM t"), 2);
}

// The rows come by table, then by key: whole numbers by value (a negative
// one first, a longer one later), a key of several columns column by column.
TEST(SqliteCapture, RowsComeByTableThenByKeyWithWholeNumbersByValue) {
    TempDir dir;
    SqliteFile file{dir / "order.db",
                    "CREATE TABLE b (id INTEGER PRIMARY KEY, v);"
                    "CREATE TABLE a (k TEXT, n INTEGER, v, PRIMARY KEY (k, n));"};
    DbConnection connection(file.path().string());
    dataaccess::ChangeRecordCapability& changes = *connection.changeRecord();
    changes.startRecord();
    connection.Execute(u"INSERT INTO b VALUES (100, 0), (-2, 0), (10, 0), (3, 0), (-10, 0);"
                       u"INSERT INTO a VALUES ('x', 10, 0), ('x', 9, 0), ('w', 1, 0), ('x', -1, 0), ('x10', 0, 0)");
    const dataaccess::ChangeSet record = changes.takeRecord();

    std::vector<std::string> order;
    for (const dataaccess::ChangedRow& row : record.rows) {
        std::string key = row.table;
        for (const auto& column : row.key) key += " " + column.literal;
        order.push_back(key);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a 'w' 1", "a 'x' -1", "a 'x' 9", "a 'x' 10", "a 'x10' 0", "b -10",
                                               "b -2", "b 3", "b 10", "b 100"}));
}

// The one reading of UTF-8 shared by the layer and the host: the shortest
// form only, no surrogate, nothing past U+10FFFF, never a byte past the end.
TEST(Utf8Reading, AcceptsWellFormedSequencesAlone) {
    struct Utf8Case {
        const char* bytes;
        bool valid;
        char32_t codePoint;  // of the first character, when valid
        std::size_t length;  // bytes it takes; 1 for a byte that starts nothing
    };
    const Utf8Case cases[] = {
        {"A", true, 0x41, 1},
        {"\x7f", true, 0x7F, 1},
        {"\xc2\x9b", true, 0x9B, 2},
        {"\xdf\xbf", true, 0x7FF, 2},
        {"\xe2\x80\xae", true, 0x202E, 3},
        {"\xed\x9f\xbf", true, 0xD7FF, 3},
        {"\xef\xbf\xbf", true, 0xFFFF, 3},
        {"\xf0\x90\x80\x80", true, 0x10000, 4},
        {"\xf4\x8f\xbf\xbf", true, 0x10FFFF, 4},
        {"\xc0\x80", false, 0, 1},          // overlong NUL
        {"\xc1\xbf", false, 0, 1},          // overlong U+007F
        {"\xe0\x9f\xbf", false, 0, 1},      // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", false, 0, 1},  // overlong U+FFFF
        {"\xed\xa0\x80", false, 0, 1},      // U+D800, a surrogate
        {"\xed\xbf\xbf", false, 0, 1},      // U+DFFF
        {"\xf4\x90\x80\x80", false, 0, 1},  // U+110000
        {"\xf5\x80\x80\x80", false, 0, 1},
        {"\xff", false, 0, 1},
        {"\x80", false, 0, 1},                // a continuation byte alone
        {"\xe2\x80", false, 0, 1},           // cut short by the end
        {"\xe2\x28\xae", false, 0, 1},       // a lead byte not followed by continuations
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string_view bytes(c.bytes);
        const dataaccess::Utf8Character character = dataaccess::decodeUtf8(bytes, 0);
        EXPECT_EQ(character.valid, c.valid);
        EXPECT_EQ(character.length, c.length);
        EXPECT_EQ(character.codePoint, c.codePoint);
        EXPECT_EQ(dataaccess::isValidUtf8(bytes), c.valid);
        const std::u16string converted = dataaccess::fromUtf8(bytes);
        if (c.valid) {
            EXPECT_EQ(dataaccess::toUtf8(converted), bytes);
        } else {
            EXPECT_EQ(converted.front(), u'\xFFFD');
        }
    }
    // Converted, each byte that starts nothing becomes a U+FFFD of its own,
    // and what follows it is read afresh.
    EXPECT_EQ(dataaccess::fromUtf8("\xe2\x28\xae\xc0\x80"), u"\xFFFD(\xFFFD\xFFFD\xFFFD");
}

// A connection applies records of its own kind alone: another kind is
// refused before any of it is applied, however well its payload would fit.
TEST(SqliteChangeRecord, RefusesARecordOfAnotherKind) {
    TempDir dir;
    SqliteFile file{dir / "t.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT); INSERT INTO t VALUES (1, 'a');"};
    DbConnection connection(file.path().string());
    dataaccess::ChangeRecordCapability& changes = *connection.changeRecord();
    changes.startRecord();
    connection.Execute(u"UPDATE t SET s = 'b'");
    dataaccess::ChangeSet inverse = changes.takeRecord();
    inverse.payload = dataaccess::invertChangeset(inverse.payload);
    const auto byName = dataaccess::ChangeRecordCapability::ColumnMatch::ByName;

    inverse.kind = dataaccess::ChangeRecordKind::None;
    try {
        changes.applyRecord(inverse, byName);
        FAIL() << "applied a record of kind none";
    } catch (const dataaccess::UnsupportedError& error) {
        EXPECT_STREQ(error.what(),
                     "the record is of kind 'none'; an sqlite: connection applies only records of kind 'SQLite changeset'");
    }
    EXPECT_EQ(file.count("SELECT count(*) FROM t WHERE s = 'b'"), 1);

    inverse.kind = dataaccess::ChangeRecordKind::SqliteChangeset;
    EXPECT_TRUE(changes.applyRecord(inverse, byName).conflicts.empty());
    EXPECT_EQ(file.count("SELECT count(*) FROM t WHERE s = 'a'"), 1);
}

// SQLDriverConnectW takes the string's length as an SQLSMALLINT: a longer
// one is refused, not cut to whatever its length wraps to.
TEST(OdbcConnectionString, LongerThanOdbcTakesIsRefused) {
    TempDir dir;
    SqliteFile file{dir / "gzs007.db", kGzs007Schema};
    const std::string base = "odbc:Driver={SQLite3};Database=" + driverPath(file.path()) + ";Note=";
    DbConnection connection(base + std::string(40000, 'x'));
    try {
        connection.Open();
        FAIL() << "opened";
    } catch (const dataaccess::ConnectionStringError& error) {
        EXPECT_NE(std::string(error.what()).find("more than the 32767 ODBC takes"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(connection.Connected());
}

TEST(UnopenableConnection, FailsBeforeAnyStatementAndLeavesNoFile) {
    TempDir dir;
    for (const auto& path : {dir / "missing.db", dir / "no-such-dir" / "x.db"}) {
        LoadedPlugin plugin;
        DbConnection connection(path.string());
        StatementLog log(connection);
        try {
            plugin.call(&connection);
            FAIL() << "opened " << path;
        } catch (const dataaccess::DatabaseError& error) {
            EXPECT_EQ(std::string(error.what()), "unable to open database file: " + path.string());
            EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
            EXPECT_TRUE(error.statement().empty());
        }
        EXPECT_TRUE(log.texts().empty());
        EXPECT_FALSE(connection.Connected());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(SqliteConnection, ExecuteCountsChangedRowsAndReportsWhatItSends) {
    db.insert({Row{"a", "X", "A", "P", 1, 0}, Row{"b", "X", "A", "P", 1, 0}, Row{"c", "X", "B", "P", 1, 0}});
    DbConnection connection(db.path().string());
    StatementLog log(connection);

    EXPECT_EQ(connection.Execute(u" update GZS007 set SSSS014=1 where GZS007004='A'"), 2);
    EXPECT_EQ(connection.Execute(u"select * from GZS007"), 0);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{" update GZS007 set SSSS014=1 where GZS007004='A'",
                                                     "select * from GZS007"}));
}

// SQLite tells where its first statement ends: what follows may be
// semicolons, white space and comments, whatever they hold, and nothing else.
TEST_F(SqliteConnection, QueryTextEndsWithItsFirstStatement) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"select 1; -- then; more", true},
        {u"select 1; /* x; y */ ;", true},
        {u"select ';' /* unclosed; comment", true},
        {u"select 1 /* ; */; select 2", false},
        {u"select 1; -- note\r\n delete from GZS007", false},
    };
    DbConnection connection(db.path().string());
    for (const auto& [sql, accepted] : cases) {
        SCOPED_TRACE(dataaccess::toUtf8(sql));
        DbQuery query;
        query.Connection(&connection);
        query.SQL() = {sql};
        if (accepted) EXPECT_NO_THROW(query.Open());
        else EXPECT_THROW(query.Open(), dataaccess::DatabaseError);
        EXPECT_EQ(query.Active(), accepted);
    }
}

TEST_F(SqliteConnection, QueryRegistersSendsLinesWithCrLfAndDetachesWhenDestroyed) {
    db.insert({Row{"a", "X", "A", "P", 1, 0}});
    DbConnection connection(db.path().string());
    StatementLog log(connection);
    {
        DbQuery query;
        EXPECT_TRUE(query.IsEmpty()) << "a closed query holds no record";
        query.Connection(&connection);
        EXPECT_EQ(connection.DataSetCount(), 1u);
        query.SQL() = {u"select *", u"from GZS007"};
        query.Open();
        EXPECT_TRUE(query.Active());
        EXPECT_FALSE(query.IsEmpty());
    }
    EXPECT_EQ(connection.DataSetCount(), 0u);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"select *\r\nfrom GZS007\r\n"});
}

TEST_F(SqliteConnection, OpenProbeDoesNotHoldTheDatabase) {
    db.insert({Row{"a", "X", "A", "P", 1, 0}, Row{"b", "X", "A", "P", 1, 0}});
    DbConnection connection(db.path().string());
    DbQuery query;
    query.Connection(&connection);
    query.SQL() = {u"select * from GZS007"};
    query.Open();

    // Another connection can take the write lock at once: the probe's read
    // transaction has ended although the query is still open.
    const SqliteDatabase other = openSqlite(db.path(), SQLITE_OPEN_READWRITE);
    EXPECT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE; UPDATE GZS007 SET SSSS014=3; COMMIT;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_TRUE(query.Active());
    EXPECT_FALSE(query.IsEmpty());
}

TEST_F(SqliteConnection, QueryOutlivingItsConnectionIsDetached) {
    DbQuery query;
    {
        DbConnection connection(db.path().string());
        query.Connection(&connection);
        query.SQL() = {u"select 1"};
        query.Open();
    }
    EXPECT_EQ(query.Connection(), nullptr);
    EXPECT_FALSE(query.Active());
    EXPECT_THROW(query.Open(), std::logic_error);
}

TEST_F(SqliteConnection, RefusedQueryLeavesItClosedAndStillRegistered) {
    DbConnection connection(db.path().string());
    DbQuery query;
    query.Connection(&connection);
    query.SQL() = {u"select nope from GZS007"};
    EXPECT_THROW(query.Open(), dataaccess::DatabaseError);
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(connection.DataSetCount(), 1u);
}

TEST_F(SqliteConnection, BusyTimeoutComesFromTheConnectionString) {
    const std::string base = "sqlite:Database=" + db.path().string() + ";BusyTimeout=";
    DbConnection good(base + "250");
    EXPECT_NO_THROW(good.Open());
    for (const char* bad : {"-1", "soon", "", "12ms"}) {
        DbConnection connection(base + bad);
        EXPECT_THROW(connection.Open(), dataaccess::ConnectionStringError) << bad;
    }
}

TEST_F(SqliteConnection, NonDatabaseFileFailsAtFirstStatementWithSqlitesMessage) {
    const auto path = dir / "text.db";
    { std::ofstream(path) << "this is not a database, just some text that is long enough to matter............"; }
    DbConnection connection(path.string());
    try {
        connection.Execute(u"select count(*) from sqlite_master");
        FAIL();
    } catch (const dataaccess::DatabaseError& error) {
        EXPECT_STREQ(error.what(), "file is not a database");
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
        EXPECT_FALSE(error.connectionLost());
    }
}

// A broken connection is told by its SQLSTATE, or, under the general HY000,
// by the MariaDB client library's codes for it; the same codes under
// another state are another engine's, and SQLite's records have no state.
TEST(DatabaseErrorConnectionLost, ToldByStateOrByTheClientLibrarysCode) {
    using dataaccess::Diagnostic;
    struct Case {
        std::vector<Diagnostic> records;
        bool lost;
    };
    const Case cases[] = {
        {{{"08S01", 2013, "Lost connection to server during query"}}, true},  // a read timeout, a killed connection
        {{{"08S01", 2006, "Server has gone away"}}, true},                    // the next call after one
        {{{"08003", 0, "Connection not open"}}, true},
        {{{"08007", 0, "Connection failure during transaction"}}, true},
        {{{"HY000", 2013, "Lost connection"}}, true},
        {{{"HY000", 2055, "Lost connection, system error"}}, true},
        {{{"01000", 0, "a warning first"}, {"08S01", 0, "Communication link failure"}}, true},
        {{{"08001", 2002, "Can't connect to local server"}}, false},  // never connected: nothing was sent
        {{{"HY008", 0, "Operation canceled"}}, false},
        {{{"42000", 2006, "another engine's error 2006"}}, false},
        {{{"HY000", 1205, "Lock wait timeout exceeded"}}, false},
        {{{"", 2013, "an SQLite extended code, should one have that number"}}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        const dataaccess::DatabaseError error(c.records, "update GZS007 set SSSS014=-1");
        EXPECT_EQ(error.connectionLost(), c.lost) << (c.records.empty() ? "no record" : c.records.back().message);
    }
}

TEST_F(SqliteConnection, TransactionCommitsOrRollsBackAndCloseNeverCommits) {
    db.insert({Row{"a", "X", "A", "P", 1, 0}});
    const auto flag = [&] { return db.count("SELECT SSSS014 FROM GZS007"); };
    DbConnection connection(db.path().string());

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=1");
    connection.RollbackTrans();
    EXPECT_EQ(flag(), 0);

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=2");
    connection.CommitTrans();
    EXPECT_EQ(flag(), 2);

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=3");
    connection.Close();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(flag(), 2);
    EXPECT_THROW(connection.CommitTrans(), std::logic_error);
}

struct ConnectionStringCase {
    const char* text;
    dataaccess::ParsedConnectionString::Provider provider;
    const char* database;  // nullptr: no Database attribute
    const char* redacted;
};

TEST(ParsedConnectionString, ProviderAttributesAndRedaction) {
    using P = dataaccess::ParsedConnectionString::Provider;
    const ConnectionStringCase cases[] = {
        {"/data/app.db", P::Sqlite, "/data/app.db", "/data/app.db"},
        {"relative;odd=name.db", P::Sqlite, "relative;odd=name.db", "relative;odd=name.db"},
        {"sqlite:Database=/x.db;BusyTimeout=10", P::Sqlite, "/x.db", "sqlite:Database=/x.db;BusyTimeout=10"},
        {"sqlite:database={/a;b.db}", P::Sqlite, "/a;b.db", "sqlite:database={/a;b.db}"},
        {"odbc:DSN=main;UID=me;PWD=s3cret;", P::Odbc, nullptr, "odbc:DSN=main;UID=me;PWD=***;"},
        {"odbc:Driver={X};Password={p;w}}d};Database=db", P::Odbc, "db", "odbc:Driver={X};Password=***;Database=db"},
        // Prefixes in any case; every secret key, whatever its case, by its
        // own value's place: the same text elsewhere stays.
        {"SQLite:Database=/x.db", P::Sqlite, "/x.db", "SQLite:Database=/x.db"},
        {"ODBC:Database=1;TLSKEYPWD=1;Token= t ;clientsecret=1;ApiKey=1;AccessToken=1;SslKey=1;AuthCredential=1", P::Odbc,
         "1", "ODBC:Database=1;TLSKEYPWD=***;Token= *** ;clientsecret=***;ApiKey=***;AccessToken=***;SslKey=***;"
         "AuthCredential=***"},
        {"odbc:KeyFile=k;Monkeys=k;PWD=", P::Odbc, nullptr, "odbc:KeyFile=k;Monkeys=k;PWD=***"},
        // White space around the string is no part of it.
        {" odbc:PWD=x\t", P::Odbc, nullptr, "odbc:PWD=***"},
        {"\n/data/a.db ", P::Sqlite, "/data/a.db", "/data/a.db"},
        // Refused when opened, yet hidden as what it means.
        {"odbc:PWD={a;b;Database=c", P::Odbc, nullptr, "odbc:PWD=***"},
        {"odbc:PWD={a;b}c d;Database={x}y", P::Odbc, "x", "odbc:PWD=***;Database={x}y"},
        // A mistyped prefix makes a path of an ODBC string: still, no
        // secret of it is shown.
        {"obdc:Driver={X};PWD=s3cret", P::Sqlite, "obdc:Driver={X};PWD=s3cret", "obdc:Driver={X};PWD=***"},
        {"odbc Driver={X};Pwd=s3cret;UID=me", P::Sqlite, "odbc Driver={X};Pwd=s3cret;UID=me",
         "odbc Driver={X};Pwd=***;UID=me"},
    };
    for (const auto& c : cases) {
        const dataaccess::ParsedConnectionString parsed(c.text);
        EXPECT_EQ(parsed.provider(), c.provider) << c.text;
        EXPECT_EQ(parsed.attribute("DATABASE").value_or("<none>"), c.database ? c.database : "<none>") << c.text;
        EXPECT_EQ(parsed.redacted(), c.redacted) << c.text;
    }
    EXPECT_EQ(dataaccess::ParsedConnectionString("odbc:Password={p;w}}d}").attribute("password"), "p;w}d");
}

// A database's or driver's message shows what it says: only a quote of the
// connection string, whole or after its prefix, or a secret's KEY=value
// pair quoting this string's secret loses the secret. A statement that
// holds the password's text stays byte for byte.
struct QuoteCase {
    const char* connection;
    const char* message;
    const char* shown;  // nullptr: the message unchanged
};

TEST(ParsedConnectionString, HidesQuotedSecretsWhereTheyStand) {
    const QuoteCase cases[] = {
        {"odbc:Driver={SQLite3};PWD=A", "update GZS007 set SSSS014=-1 where GZS007004='A'", nullptr},
        {"odbc:Driver={SQLite3};PWD=GZS007", "update GZS007 set SSSS014=-1 where GZS007004='A'", nullptr},
        {"odbc:DSN=x;PWD=e", "[unixODBC][Driver Manager]Data source name not found", nullptr},
        {"odbc:DSN=x;PWD=s3cret", "trigger refused for s3cret", nullptr},
        {"odbc:DSN=s3;PWD=s3", "DSN=s3 is unknown", nullptr},
        {"odbc:DSN=x;PWD=e", "failed: odbc:DSN=x;PWD=e.", "failed: odbc:DSN=x;PWD=***."},
        {"ODBC:DSN=x;Password={a;b}", "connect(DSN=x;Password={a;b}) failed", "connect(DSN=x;Password=***) failed"},
        // A pair as the driver echoes it: as read, spaced, under another
        // secret key's name.
        {"odbc:DSN=x;Password={a;b}", "bad password=a;b here", "bad password=*** here"},
        {"odbc:DSN=x;PWD=s3", "PWD = s3 refused", "PWD = *** refused"},
        {"odbc:DSN=x;Password=s3", "login (UID=me, PWD=s3)", "login (UID=me, PWD=***)"},
        // A short value is hidden only as a pair, and only whole.
        {"odbc:DSN=x;Key=1", "Key=10 and 1 row; Key=1", "Key=10 and 1 row; Key=***"},
        {"odbc:DSN=x;ApiKey=1", "Database=1", nullptr},
        // A path that holds a secret's pair is taken for a connection string
        // with its prefix mistyped; one without hides nothing.
        {"obdc:Driver={X};PWD=x", "cannot open obdc:Driver={X};PWD=x: PWD=x", "cannot open obdc:Driver={X};PWD=***: PWD=***"},
        {"/data/x.db", "cannot open /data/x.db: PWD=x", nullptr},
        {"sqlite:Database=a.db", "Password=a.db", nullptr},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(dataaccess::ParsedConnectionString(c.connection).redactQuotesIn(c.message),
                  c.shown ? c.shown : c.message)
            << c.connection << " | " << c.message;
    }
}

// What every provider refuses before it opens anything; nullptr: accepted.
struct FormCase {
    const char* text;
    const char* error;
};

TEST(ParsedConnectionString, RefusesTextAfterABraceAndABraceLeftOpen) {
    const FormCase cases[] = {
        {"sqlite:Database={a.db}.other", "text follows the closing brace of Database's value ('.other'): a value in "
                                         "braces ends at its brace"},
        {"odbc:PWD={x}y;DSN=d", "text follows the closing brace of PWD's value: a value in braces ends at its brace"},
        {"odbc:PWD={x", "the brace after PWD= is never closed"},
        {"sqlite:Database={ a.db }  ;BusyTimeout=1", nullptr},
        {" sqlite:Database={a.db} ", nullptr},
        {"SQLite:Database={a}}.db}", nullptr},
        {"a b.db", nullptr},
    };
    for (const FormCase& c : cases) {
        try {
            dataaccess::ParsedConnectionString(c.text).checkWellFormed();
            EXPECT_EQ(c.error, nullptr) << c.text;
        } catch (const dataaccess::ConnectionStringError& error) {
            EXPECT_EQ(std::string(error.what()), c.error ? c.error : "<accepted>") << c.text;
        }
    }
}

}  // namespace
