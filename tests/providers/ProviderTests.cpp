// The correction and the connection's operations on every provider: the
// same cases, the same expectations, whichever database is behind them.

#include "ProviderTests.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbQuery.h>
#include <editdb/dataaccess/Utf16.h>

#include <algorithm>
#include <functional>
#include <iterator>

using namespace testsupport;
using dataaccess::DbConnection;
using dataaccess::fromUtf8;

namespace providers {

// Each case gives the table before the plug-in's call, the table expected after it, and whether
// the third statement is sent; Row fields run GUID, GZS007002, GZS007004, GZS007005, GZS007006,
// SSSS014.
std::vector<EffectCase> effectCases() {
    // These five differ only in GZS007004: the flag case shows that lower-case a, A with a
    // trailing space and NULL keep 0 while only the exact A becomes -1.
    const Row flagA{"G-A", "X", "A", "P", 5, 0};
    const Row flagB{"G-B", "X", "B", "P", 5, 0};
    const Row flagLower{"G-a", "X", "a", "P", 5, 0};
    const Row flagSpace{"G-A-space", "X", "A ", "P", 5, 0};
    const Row flagNull{"G-null", "X", std::nullopt, "P", 5, 0};
    // Each of these three differs from kGroup with kParent in one value: a lower-case second
    // column, a parent with a trailing space, or a NULL parent; together they leave the target at
    // 3 and no third statement is sent.
    const Row lowerGroup{"G1", "gzu011011", "B", kParent, 1, 0};
    const Row spacedParent{"G2", kGroup, "B", std::string(kParent) + " ", 1, 0};
    const Row nullParent{"G3", kGroup, "B", std::nullopt, 1, 0};
    // In OtherRowFoundResetsTarget the target's GZS007006 goes from 7 to 0 and only the A row gets
    // -1, while OnlyTargetHasPairLeavesTarget sends two statements and changes nothing; a row
    // already at 1 still becomes -1.
    return {
        {"OtherRowFoundResetsTarget",
         {target(7), otherMatch(), flagA, flagB},
         {with006(target(7), 0), otherMatch(), withFlag(flagA, -1), flagB},
         true},
        {"TargetNullBecomesZero", {target(std::nullopt), otherMatch()}, {target(0), otherMatch()}, true},
        {"FlagIsMinusOneAndOnlyForExactA",
         {flagA, flagB, flagLower, flagSpace, flagNull, withFlag(flagA, 1)},
         {withFlag(flagA, -1), flagB, flagLower, flagSpace, flagNull, withFlag(flagA, -1)},
         false},
        {"NoFlagRowsStillProbes", {target(3), otherMatch(), flagB}, {target(0), otherMatch(), flagB}, true},
        {"OnlyTargetHasPairLeavesTarget", {target(3), flagB}, {target(3), flagB}, false},
        {"OtherMatchWithNullGuidDoesNotCount",
         {target(3), otherMatch(std::nullopt)},
         {target(3), otherMatch(std::nullopt)},
         false},
        {"PairDifferingInCaseOrSpaceDoesNotCount",
         {target(3), lowerGroup, spacedParent, nullParent},
         {target(3), lowerGroup, spacedParent, nullParent},
         false},
        {"ProbeFindsRowsButTargetAbsent", {otherMatch(), flagA}, {otherMatch(), withFlag(flagA, -1)}, true},
        {"TargetFlaggedAndResetInOneCall",
         {target(9, "A"), otherMatch()},
         {withFlag(with006(target(9, "A"), 0), -1), otherMatch()},
         true},
        {"EmptyTable", {}, {}, false},
    };
}

// Each statement in turn made to name what the table lacks. Every engine
// here takes ALTER TABLE ... DROP COLUMN, so the setups are shared too.
std::vector<StepFailure> stepFailures() {
    // Each entry gives the statement that breaks the table, the text the error must hold, the
    // 1-based count of statements sent with the last one failing, and the expected SSSS014 of G-A
    // and GZS007006 of the target, left unchecked when empty because that column or the table is
    // gone.
    return {
        {"MissingTable", "DROP TABLE GZS007", "GZS007", 1, {}, {}},
        {"MissingSelectingColumn", "ALTER TABLE GZS007 DROP COLUMN GZS007004", "GZS007004", 1, 0, 7},
        {"ProbeColumnMissing", "ALTER TABLE GZS007 DROP COLUMN GZS007005", "GZS007005", 2, -1, 7},
        {"SecondUpdateColumnMissing", "ALTER TABLE GZS007 DROP COLUMN GZS007006", "GZS007006", 3, -1, {}},
    };
}

namespace {

std::string joinedMessages(const dataaccess::DatabaseError& error) {
    std::string text;
    // Joins the records' messages with newlines in record order; the failing-step test expects
    // what() to be exactly this text.
    for (const dataaccess::Diagnostic& record : error.diagnostics()) text += (text.empty() ? "" : "\n") + record.message;
    return text;
}

// The one value of a one-row, one-column query.
std::optional<std::string> scalar(const Backend& backend, const std::string& sql) {
    const std::vector<Values> rows = backend.query(sql);
    // Anything but one row of one column throws, so a query that matched nothing fails instead of
    // comparing an empty value.
    if (rows.size() != 1 || rows.front().size() != 1) throw std::runtime_error("not one value: " + sql);
    return rows.front().front();
}

}  // namespace

TEST_P(CorrectionOnProvider, TableAfterCallAndStatementsSent) {
    const EffectCase& c = std::get<1>(GetParam());
    backend->insert(c.before);
    LoadedPlugin plugin;
    DbConnection connection(backend->connectionString());
    // log.texts() later gives the statements sent through this connection, in order.
    StatementLog log(connection);

    plugin.call(&connection);

    EXPECT_EQ(backend->rows(), c.after);
    std::vector<std::string> expected{kFlagUpdate, kProbe};
    // The target update is expected only when the case's last field is set.
    if (c.secondUpdateSent) expected.push_back(kTargetUpdate);
    EXPECT_EQ(log.texts(), expected);
    // No query may stay registered on the connection once the call returns.
    EXPECT_EQ(connection.DataSetCount(), 0u);
}

TEST_P(FailingStepOnProvider, StopsThereWithEveryRecordOfTheEngine) {
    const StepFailure& c = std::get<1>(GetParam());
    // One flagged row, the target at 7 and another match, so without the setup all three
    // statements would run.
    backend->insert({Row{"G-A", "X", "A", "P", 5, 0}, target(7), otherMatch()});
    backend->exec(c.setup);
    LoadedPlugin plugin;
    DbConnection connection(backend->connectionString());
    StatementLog log(connection);
    const std::vector<std::string> all{kFlagUpdate, kProbe, kTargetUpdate};

    try {
        plugin.call(&connection);
        FAIL() << "the call succeeded";
    } catch (const dataaccess::DatabaseError& error) {
        // c.sent is 1-based: a sent of 2 expects the error to name the probe.
        EXPECT_EQ(error.statement(), all.at(c.sent - 1));
        // Both sides are lower-cased, since engines differ in how they case the name they report.
        EXPECT_NE(lowerCase(error.what()).find(lowerCase(c.missing)), std::string::npos) << error.what();
        ASSERT_FALSE(error.diagnostics().empty());
        // what() must equal the joined messages, so nothing is added to the engine's wording.
        EXPECT_EQ(error.what(), joinedMessages(error)) << "the engine's text, unchanged";
        for (const dataaccess::Diagnostic& record : error.diagnostics()) {
            // ODBC providers give every record a five-character SQLSTATE; the native SQLite
            // provider gives an empty one.
            if (backend->viaOdbc()) {
                EXPECT_EQ(record.sqlState.size(), 5u) << record.message;
            } else {
                EXPECT_EQ(record.sqlState, "") << "SQLite has no SQLSTATE";
            }
        }
    }

    // The log must hold exactly the statements up to the failing one: for a sent of 1, only the
    // flag update.
    EXPECT_EQ(log.texts(), std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(c.sent)))
        << "nothing after the failing step may be sent";
    EXPECT_EQ(connection.DataSetCount(), 0u);
    // Checked only where the case gives a value; ProbeColumnMissing expects -1 here, since the
    // flag update had already been kept when the probe failed.
    if (c.flagAfter) {
        EXPECT_EQ(scalar(*backend, "SELECT SSSS014 FROM GZS007 WHERE GUID='G-A'"), std::to_string(*c.flagAfter));
    }
    if (c.target006After) {
        EXPECT_EQ(scalar(*backend, "SELECT GZS007006 FROM GZS007 WHERE GUID='" + std::string(kTargetGuid) + "'"),
                  std::to_string(*c.target006After));
    }
}

// What Execute returns, statement by statement, on a table of three rows
// of which two are 'A'. A text of several statements adds up the rows of
// those that changed some: the DDL after them counts none.
TEST_P(OnProvider, ExecuteReturnsTheRowsChanged) {
    struct RowsCase {
        const char* sql;
        std::int64_t rows;
        bool batch = false;
    };
    // The batch counts 2 inserted plus 2 updated rows, 4, and its CREATE TABLE adds none; a select
    // or DDL alone returns 0.
    const RowsCase cases[] = {
        {"update GZS007 set SSSS014=-1 where GZS007004='A'", 2},
        {"update GZS007 set SSSS014=-1 where GZS007004='none'", 0},
        {"select * from GZS007", 0},
        {"create table editdb_other (x integer)", 0},
        {"insert into editdb_other (x) values (1), (2); update editdb_other set x = x + 1;"
         " create table editdb_third (y integer)", 4, true},
    };
    backend->insert({Row{"a", "X", "A", "P", 1, 0}, Row{"b", "X", "A", "P", 1, 0}, Row{"c", "X", "B", "P", 1, 0}});
    DbConnection connection(backend->connectionString());
    for (const RowsCase& c : cases) {
        // Batch text is skipped on backends that take one statement at a time.
        if (!c.batch || backend->acceptsBatches()) {
            EXPECT_EQ(connection.Execute(fromUtf8(c.sql)), c.rows) << c.sql;
        }
    }
    // Only the first update matched rows, so exactly two rows end at -1.
    EXPECT_EQ(scalar(*backend, "SELECT COUNT(*) FROM GZS007 WHERE SSSS014=-1"), "2");
}

// The probe's query stays open and registered, yet holds nothing on the
// database: its own connection runs the next update, and another client
// writes at once (an SQLite cursor left open would keep its read lock).
TEST_P(OnProvider, OpenProbeLeavesTheConnectionAndTheDatabaseFree) {
    std::vector<Row> rows;
    for (int i = 0; i < 200; ++i) rows.push_back(Row{"G" + std::to_string(i), "X", "A", "P", 1, 0});
    backend->insert(rows);
    DbConnection connection(backend->connectionString());
    dataaccess::DbQuery query;
    query.Connection(&connection);
    query.SQL() = {u"select * from GZS007"};
    query.Open();
    ASSERT_TRUE(query.Active());
    EXPECT_FALSE(query.IsEmpty());

    // The same connection updates all 200 rows while the query is still open on it.
    EXPECT_EQ(connection.Execute(u"update GZS007 set SSSS014=2"), 200);
    // Another client writes at once; a lock held by the open query would make this fail.
    EXPECT_NO_THROW(backend->exec("UPDATE GZS007 SET GZS007006=3"));

    EXPECT_TRUE(query.Active());
    // The open query is still the one data set registered on the connection.
    EXPECT_EQ(connection.DataSetCount(), 1u);
    EXPECT_EQ(scalar(*backend, "SELECT COUNT(*) FROM GZS007 WHERE SSSS014=2 AND GZS007006=3"), "200");
}

// What each provider offers beyond the host application's connection,
// asked of a closed connection, which opens to answer. The record's kind
// is the provider's own.
TEST_P(OnProvider, OffersTheCapabilitiesOfItsProvider) {
    struct Offers {
        std::string provider;
        bool backup;
        dataaccess::ChangeRecordKind changeRecord;  // None: no change record
    };
    // One row per provider: only the native SQLite one offers a backup and a changeset; the ODBC
    // ones offer a row-based record.
    const Offers table[] = {
        {kSqliteNative.name, true, dataaccess::ChangeRecordKind::SqliteChangeset},
        {kSqliteOdbc.name, false, dataaccess::ChangeRecordKind::OdbcRows},
        {kMariaDb.name, false, dataaccess::ChangeRecordKind::OdbcRows},
        {kPostgresDeclareFetch.name, false, dataaccess::ChangeRecordKind::OdbcRows},
    };
    const auto offers = std::find_if(std::begin(table), std::end(table),
                                     [&](const Offers& o) { return o.provider == GetParam().name; });
    // A provider without a row here fails instead of passing unchecked.
    ASSERT_NE(offers, std::end(table)) << "no expectation for " << GetParam().name;

    DbConnection connection(backend->connectionString());
    // Asked before any explicit open; Connected then shows that asking opened the connection.
    EXPECT_EQ(connection.backup() != nullptr, offers->backup);
    EXPECT_TRUE(connection.Connected());
    dataaccess::ChangeRecordCapability* changes = connection.changeRecord();
    // A change record must exist exactly when the row names a kind other than None.
    ASSERT_EQ(changes != nullptr, offers->changeRecord != dataaccess::ChangeRecordKind::None);
    if (changes) {
        EXPECT_EQ(changes->kind(), offers->changeRecord);
    }
}

TEST_P(OnProvider, QueryWithoutRowsIsEmpty) {
    backend->insert({Row{"a", "X", "A", "P", 1, 0}});
    DbConnection connection(backend->connectionString());
    dataaccess::DbQuery query;
    query.Connection(&connection);
    query.SQL() = {u"select * from GZS007 where GZS007004='none'"};
    query.Open();
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(query.IsEmpty());
}

// A query is one statement: its text may end in a semicolon and white
// space (a semicolon inside quotes ends nothing), and anything more is
// refused before any of it runs.
TEST_P(OnProvider, QueryIsOneStatement) {
    struct QueryCase {
        const char* sql;
        bool accepted;
        bool hasRow;
    };
    // Accepted: a trailing semicolon and blanks, a semicolon inside quotes, and comments, with
    // 'A;B' matching no row. Refused: any second statement, including one after the escaped quote
    // in 'it''s;', and an update before a select.
    const QueryCase cases[] = {
        {"select * from GZS007;", true, true},
        {"select * from GZS007 ;  ", true, true},
        {"select * from GZS007 where GZS007004 = 'A;B' /* ok */", true, false},
        {"select * from GZS007 -- the probe", true, true},
        {"select * from GZS007; update GZS007 set SSSS014=9", false, false},
        {"select * from GZS007 where GZS007004 = 'it''s;'; update GZS007 set SSSS014=9;", false, false},
        {"update GZS007 set SSSS014=9; select * from GZS007", false, false},
    };
    backend->insert({Row{"a", "X", "A", "P", 1, 0}});
    DbConnection connection(backend->connectionString());
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.sql);
        dataaccess::DbQuery query;
        query.Connection(&connection);
        query.SQL() = {fromUtf8(c.sql)};  // sent followed by CR LF
        if (c.accepted) {
            ASSERT_NO_THROW(query.Open());
            EXPECT_EQ(query.IsEmpty(), !c.hasRow);
            continue;
        }
        try {
            query.Open();
            ADD_FAILURE() << "opened";
        } catch (const dataaccess::DatabaseError& error) {
            // A refusal carries SQLSTATE 42000 and the statement as sent, CR LF included.
            EXPECT_EQ(error.sqlState(), "42000");
            EXPECT_EQ(std::string(error.what()), "a query runs one statement, and this text holds more than one");
            EXPECT_EQ(error.statement(), std::string(c.sql) + "\r\n");
        }
        // A refused query must not be left active.
        EXPECT_FALSE(query.Active());
    }
    // Had any second statement run, SSSS014 would read 9.
    EXPECT_EQ(scalar(*backend, "SELECT SSSS014 FROM GZS007"), "0") << "no second statement ran";
}

// C APIs read a text up to its first NUL: a text holding one is refused,
// whole, by Execute and by a query alike, and nothing of it runs.
TEST_P(OnProvider, StatementWithNulIsRefused) {
    backend->insert({Row{"a", "X", "A", "P", 1, 0}});
    DbConnection connection(backend->connectionString());
    // The NUL follows the 27 characters of update GZS007 set SSSS014=9, so the refusal names
    // position 27; the delete after it must never run.
    const std::u16string update = std::u16string(u"update GZS007 set SSSS014=9") + u'\0' + u"; delete from GZS007";
    // Here the NUL follows the 20 characters of select * from GZS007; the query adds CR LF, so the
    // expected statement does too.
    const std::u16string select = std::u16string(u"select * from GZS007") + u'\0';
    const auto expectRefused = [](const std::function<void()>& send, const std::u16string& sent, std::size_t at) {
        try {
            send();
            ADD_FAILURE() << "sent";
        } catch (const dataaccess::DatabaseError& error) {
            // A NUL refusal carries SQLSTATE 22021 and code 0, and statement() holds the whole
            // text in UTF-8, NUL and all.
            EXPECT_EQ(error.sqlState(), "22021");
            EXPECT_EQ(error.code(), 0);
            EXPECT_EQ(std::string(error.what()),
                      "the statement text holds a NUL character (at " + std::to_string(at) + ")");
            EXPECT_EQ(error.statement(), dataaccess::toUtf8(sent));
        }
    };
    expectRefused([&] { connection.Execute(update); }, update, 27);
    dataaccess::DbQuery query;
    query.Connection(&connection);
    query.SQL() = {select};
    expectRefused([&] { query.Open(); }, select + u"\r\n", 20);
    EXPECT_FALSE(query.Active());
    // The row still exists with 0, so neither the update before the NUL nor the delete after it
    // ran.
    EXPECT_EQ(scalar(*backend, "SELECT COUNT(*) FROM GZS007 WHERE SSSS014=0"), "1");
}

// Between BeginTrans and its end nothing is committed on its own; after
// it, statements are again (seen from another client at once).
TEST_P(OnProvider, RollbackUndoesCommitKeepsAndCloseRollsBack) {
    backend->insert({Row{"a", "X", "A", "P", 1, 0}});
    // Read through the backend's own client, so each value is what another connection sees.
    const auto flag = [this] { return scalar(*backend, "SELECT SSSS014 FROM GZS007"); };
    DbConnection connection(backend->connectionString());

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=1");
    connection.RollbackTrans();
    EXPECT_EQ(flag(), "0");
    connection.Execute(u"update GZS007 set SSSS014=5");
    EXPECT_EQ(flag(), "5") << "autocommit is back after a rollback";

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=2");
    connection.CommitTrans();
    EXPECT_EQ(flag(), "2");
    connection.Execute(u"update GZS007 set SSSS014=6");
    EXPECT_EQ(flag(), "6") << "autocommit is back after a commit";

    connection.BeginTrans();
    connection.Execute(u"update GZS007 set SSSS014=3");
    // Closing inside a transaction ends it without a commit: 3 is lost and 6 stays.
    connection.Close();
    EXPECT_EQ(flag(), "6") << "closing never commits";
}

TEST_P(HostOnProvider, HostProgramAppliesTheCorrection) {
    backend->insert({target(7, "A"), otherMatch()});

    // Runs the host program with the plug-in path and the connection string as its arguments.
    const ProcessResult result = runProcess({hostPath().string(), pluginPath().string(), backend->connectionString()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Any stderr output fails the test, not only a non-zero exit.
    EXPECT_EQ(result.err, "");
    // The target's GZS007004 is A, so one call both flags it -1 and sets its GZS007006 from 7 to
    // 0.
    EXPECT_EQ(backend->rows(), (std::vector<Row>{withFlag(with006(target(7, "A"), 0), -1), otherMatch()}));
}

}  // namespace providers
