// editdb-host as a tool for applying a correction safely, run as a user
// runs it on real database files: the transaction around the plug-in, the
// dry run, the report, the trace, --quiet, and no password in any output.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>
#include <sstream>

using namespace testsupport;

namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};
const Row kTargetCorrected{kTargetGuid, kGroup, "A", kParent, 0, -1};
const Row kTargetFlagOnly{kTargetGuid, kGroup, "A", kParent, 7, -1};

// A table row: number (empty for a transaction step), rows column, a time
// in ms or s, and the text, exactly as the database received it.
std::string rowPattern(const std::string& number, const std::string& rows, const std::string& text) {
    const std::string quoted = std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    return R"(\s*)" + number + R"(\s+)" + rows + R"(\s+\d+\.\d{3} m?s  )" + quoted;
}

// The probe as the report and the trace show it: its CR LF written out.
const std::string kProbeShown = std::regex_replace(kProbe, std::regex("\r\n$"), R"(\r\n)");

class HostCorrection : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    void SetUp() override { db.insert({kTarget, kOther}); }

    ProcessResult run(std::vector<std::string> options, std::string connection = "") const {
        options.insert(options.begin(), hostPath().string());
        options.push_back(pluginPath().string());
        options.push_back(connection.empty() ? db.path().string() : connection);
        return runProcess(options);
    }
};

// What each mode leaves in the table, the exit status and the outcome line.
struct OutcomeCase {
    const char* name;
    std::vector<std::string> options;
    std::string setupSql;
    int exitCode;
    std::string outcome;
    std::vector<Row> rowsAfter;
};

class HostOutcome : public HostCorrection, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(HostOutcome, LeavesTheTableAsTheOutcomeSays) {
    const OutcomeCase& c = GetParam();
    if (!c.setupSql.empty()) db.exec(c.setupSql);
    const ProcessResult result = run(c.options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_EQ(reportField(result.out, "outcome"), c.outcome) << result.out;
    EXPECT_EQ(db.rows(), c.rowsAfter);
}

const std::string kRefuseSecond = refusingTrigger("GZS007006", "no, not today");

INSTANTIATE_TEST_SUITE_P(
    Modes, HostOutcome,
    ::testing::Values(
        OutcomeCase{"Applied", {}, "", 0, "applied: 2 rows changed", {kTargetCorrected, kOther}},
        OutcomeCase{"Committed", {"--transaction"}, "", 0, "applied and committed: 2 rows changed",
                    {kTargetCorrected, kOther}},
        OutcomeCase{"DryRun", {"--dry-run"}, "", 0,
                    "dry run, rolled back: would have changed 2 rows; the database is unchanged", {kTarget, kOther}},
        OutcomeCase{"DryRunWinsOverTransaction", {"--transaction", "--dry-run"}, "", 0,
                    "dry run, rolled back: would have changed 2 rows; the database is unchanged", {kTarget, kOther}},
        // The second update is refused: without a transaction the first stays applied.
        OutcomeCase{"FailsWithoutTransaction", {}, kRefuseSecond, 3,
                    "failed at statement 3: no, not today; not rolled back: the statements before it stay applied "
                    "(1 row changed)",
                    {kTargetFlagOnly, kOther}},
        OutcomeCase{"FailsInTransaction", {"--transaction"}, kRefuseSecond, 1,
                    "failed at statement 3: no, not today; rolled back, the database is unchanged", {kTarget, kOther}},
        OutcomeCase{"FailsInDryRun", {"--dry-run"}, kRefuseSecond, 1,
                    "failed at statement 3: no, not today; rolled back, the database is unchanged", {kTarget, kOther}},
        OutcomeCase{"FirstStatementFails", {}, refusingTrigger("SSSS014", "frozen"), 1,
                    "failed at statement 1: frozen; nothing was changed", {kTarget, kOther}},
        // The engine itself rolls the whole transaction back: the host's
        // rollback finds nothing left to undo, and the database is as it was.
        OutcomeCase{"EngineRollsBackFirst", {"--transaction"}, refusingTrigger("GZS007006", "undone", "ROLLBACK"), 1,
                    "failed at statement 3: undone; rolled back, the database is unchanged", {kTarget, kOther}}),
    CaseName());

TEST_F(HostCorrection, DryRunReportsEachStatementWithItsRowsAndTime) {
    const ProcessResult result = run({"--dry-run"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(std::filesystem::path(reportField(result.out, "plug-in")), std::filesystem::canonical(pluginPath()));
    EXPECT_EQ(reportField(result.out, "connection"), db.path().string());
    EXPECT_EQ(reportField(result.out, "mode"), "dry run: one transaction, always rolled back");
    const std::vector<std::string> table = reportTable(result.out);
    const std::vector<std::string> expected = {
        rowPattern("", "", "(begin transaction)"),
        rowPattern("1", "1", kFlagUpdate),
        rowPattern("2", "query", kProbeShown),
        rowPattern("3", "1", kTargetUpdate),
        rowPattern("", "", "(record changed rows)"),
        rowPattern("", "", "(rollback)"),
    };
    ASSERT_EQ(table.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_TRUE(std::regex_match(table[i], std::regex(expected[i]))) << table[i] << "\n  vs " << expected[i];
}

TEST_F(HostCorrection, ReportMarksTheFailingStatementAndWhatWasNotSent) {
    db.exec(refusingTrigger("SSSS014", "frozen"));
    const ProcessResult result = run({"--transaction"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<std::string> table = reportTable(result.out);
    ASSERT_EQ(table.size(), 3u) << result.out;
    EXPECT_TRUE(std::regex_match(table[1], std::regex(rowPattern("1", "failed", kFlagUpdate)))) << table[1];
    EXPECT_TRUE(std::regex_match(table[2], std::regex(rowPattern("", "", "(rollback)")))) << table[2];
    EXPECT_EQ(splitLines(result.err).front(), "frozen") << "the database's message, unchanged, on standard error";
}

TEST_F(HostCorrection, UnopenableDatabaseReportsThatNothingWasSent) {
    const auto missing = dir / "typo.db";
    const ProcessResult result = run({"--transaction"}, missing.string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(reportTable(result.out).empty());
    EXPECT_NE(result.out.find("\nnothing was sent to the database\n"), std::string::npos) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "failed before any statement: unable to open database file: " + missing.string() +
                  "; nothing was changed");
}

// A reader that keeps its read transaction open stops the commit from
// taking the lock it needs; the host must not call that success.
TEST_F(HostCorrection, CommitThatFailsIsRolledBackAndExitsOne) {
    SqliteDatabase reader = openSqlite(db.path(), SQLITE_OPEN_READWRITE);
    ASSERT_EQ(sqlite3_exec(reader.get(), "BEGIN; SELECT count(*) FROM GZS007;", nullptr, nullptr, nullptr), SQLITE_OK);
    const ProcessResult result =
        run({"--transaction"}, "sqlite:Database=" + db.path().string() + ";BusyTimeout=100");
    reader.reset();

    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "the commit failed: database is locked; rolled back, the database is unchanged");
    EXPECT_EQ(splitLines(result.err), (std::vector<std::string>{"database is locked", "statement: (commit)"}))
        << "the host's own step named as the report names it";
    const std::vector<std::string> table = reportTable(result.out);
    ASSERT_EQ(table.size(), 6u) << result.out;
    EXPECT_TRUE(std::regex_match(table[4], std::regex(rowPattern("", "failed", "(commit)")))) << table[4];
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
}

// A plug-in that commits the host's transaction itself leaves the host's
// commit nothing to do; the statements it ran are in the database, and the
// outcome must not say that nothing was committed.
TEST_F(HostCorrection, CommitAfterThePluginEndedTheTransactionSaysTheStatementsMayBeHeld) {
    const ProcessResult result = runProcess(
        {hostPath().string(), "--transaction", commitsItselfPluginPath().string(), db.path().string()});

    EXPECT_EQ(result.exitCode, 3) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "the commit failed: DbConnection::CommitTrans: no transaction is open; the transaction ended without "
              "the host's commit; the database may hold the statements");
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTargetFlagOnly, kOther}));
}

TEST_F(HostCorrection, TraceShowsEachStatementOnStandardErrorAsSent) {
    const ProcessResult result = run({"--trace", "--transaction"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(splitLines(result.err), (std::vector<std::string>{"trace: (begin transaction)", std::string("trace: ") + kFlagUpdate,
                                                           "trace: " + kProbeShown,
                                                           std::string("trace: ") + kTargetUpdate, "trace: (commit)"}));
    EXPECT_EQ(reportTable(result.out).size(), 5u) << "the report is still printed";
}

TEST_F(HostCorrection, QuietPrintsNoReportButStillTheError) {
    const ProcessResult applied = run({"--quiet"});
    EXPECT_EQ(applied.exitCode, 0);
    EXPECT_EQ(applied.out, "");
    EXPECT_EQ(applied.err, "");
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTargetCorrected, kOther}));

    db.exec(kRefuseSecond);
    const ProcessResult failed = run({"--quiet", "--trace"});
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.out, "");
    const std::vector<std::string> err = splitLines(failed.err);
    ASSERT_EQ(err.size(), 5u) << failed.err;
    EXPECT_EQ(err[3], "no, not today") << "after the three traced statements";
}

// A password given in the connection string never reaches the output, and
// no statement or database message is changed for it: with a password that
// is also a value in the statements (A), the table's name (GZS007) or part
// of the plug-in's file name, the report, its JSON, the trace and the
// failure show every text and file name as the database received or gave
// it or as given, and the password only as "***" in the connection line. The SQLite3 ODBC driver takes a PWD it does not need.
TEST_F(HostCorrection, PasswordHiddenWhereItStandsAndNothingElseChanged) {
    const std::string refusal = "refused for GZS007 row A";
    db.exec(refusingTrigger("GZS007006", refusal));
    const std::string settings = "Driver={SQLite3};Database=" + driverPath(db.path()) + ";PWD=";
    for (const std::string password : {"A", "GZS007", "libgzs007fix"}) {
        SCOPED_TRACE(password);
        const std::string shown = "ODBC:" + settings + "***";
        const ProcessResult text = run({"--dry-run", "--trace"}, "ODBC:" + settings + password);
        const ProcessResult json = run({"--dry-run", "--json"}, "ODBC:" + settings + password);
        EXPECT_EQ(text.exitCode, 1) << text.err;
        EXPECT_EQ(json.exitCode, 1) << json.err;
        EXPECT_EQ(reportField(text.out, "connection"), shown);
        EXPECT_EQ(std::filesystem::path(reportField(text.out, "plug-in")), std::filesystem::canonical(pluginPath()));
        EXPECT_NE(json.out.find("\"connection\": \"" + shown + "\""), std::string::npos) << json.out;
        for (const std::string& statement : {std::string(kFlagUpdate), kProbeShown, std::string(kTargetUpdate)}) {
            EXPECT_NE(text.err.find("trace: " + statement + "\n"), std::string::npos) << text.err;
            EXPECT_NE(text.out.find("  " + statement + "\n"), std::string::npos) << text.out;
            EXPECT_NE(json.out.find("\"text\": \"" + statement + "\""), std::string::npos) << json.out;
        }
        EXPECT_NE(text.err.find(refusal), std::string::npos) << text.err;
        EXPECT_NE(text.err.find("\nstatement:" + std::string(kTargetUpdate) + "\n"), std::string::npos) << text.err;
        for (const std::string& output : {text.out, text.err, json.out, json.err})
            EXPECT_EQ(output.find("PWD=" + password), std::string::npos) << output;
    }
    const std::string secret = "hunter2-s3cret";
    const ProcessResult unusable =
        run({}, "sqlite:Database=" + db.path().string() + ";Password={" + secret + "};BusyTimeout=soon");
    EXPECT_EQ(unusable.exitCode, 2);
    EXPECT_EQ(unusable.err.find(secret), std::string::npos) << unusable.err;
}

// A message from the database cannot move the terminal's cursor, clear
// its screen, or turn the text around it: control characters (C1 ones,
// such as CSI, as well), bidirectional controls and bytes that are not
// UTF-8 come out written as escapes.
TEST_F(HostCorrection, ControlCharactersInMessagesAreWrittenOut) {
    db.exec(refusingTrigger("GZS007006", "bad\x1b[2Jnews\r\xff\xc0\x80\xc2\x9b\xe2\x80\xae!"));
    const ProcessResult result = run({});
    EXPECT_EQ(result.exitCode, 3);
    const std::string escaped = "bad\\x1b[2Jnews\\r\\xff\\xc0\\x80\\u{009b}\\u{202e}!";
    EXPECT_EQ(splitLines(result.err).front(), escaped);
    EXPECT_EQ(reportField(result.out, "outcome").substr(0, 23 + escaped.size() + 1), "failed at statement 3: " + escaped + ";");
    for (const char* raw : {"\x1b", "\r", "\xff", "\xc2\x9b", "\xe2\x80\xae"})
        EXPECT_EQ((result.out + result.err).find(raw), std::string::npos) << raw;
}

}  // namespace
