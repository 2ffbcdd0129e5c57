// editdb-host stopped by Ctrl-C while a statement runs, on real SQLite
// files: the statement is cancelled, the host's transaction rolled back,
// and the report and the exit status say where it stopped and what the
// database holds. The statement is made slow by a trigger that counts a
// large cross join, or by a lock held from another connection. On Windows
// the test runs with a console, through which the Ctrl-C event is sent.

#include "HostInterrupt.h"

#include <sqlite3.h>

#include <algorithm>
#include <csignal>

using namespace testsupport;
using namespace interrupts;

namespace {

// The signal decides the status; the outcome says what it amounts to.
TEST_P(HostInterrupt, CancelsTheStatementAndSaysWhatItLeft) {
    const InterruptCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {pluginPath().string(), db.path().string()});

    const ProcessResult result = interruptHost(arguments, kTargetUpdate, {c.signal});

    EXPECT_EQ(result.exitCode, c.exitCode) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"), c.outcome) << result.out;
    // SQLite's own message for the cancelled statement, and the statement.
    EXPECT_NE(result.out.find(std::string("\ninterrupted\nstatement:") + kTargetUpdate + "\n"), std::string::npos)
        << result.out;
    const std::vector<std::string> table = reportTable(result.out);
    ASSERT_FALSE(table.empty()) << result.out;
    const auto failedRow = std::find_if(table.begin(), table.end(),
                                        [](const std::string& row) { return row.find(kTargetUpdate) != std::string::npos; });
    ASSERT_NE(failedRow, table.end()) << result.out;
    EXPECT_NE(failedRow->find(" failed "), std::string::npos) << *failedRow;
    EXPECT_EQ(db.rows(), c.rowsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    CtrlC, HostInterrupt,
    ::testing::Values(
        InterruptCase{"WithoutTransaction", {}, SIGINT, 130,
                      "interrupted by SIGINT at statement 3: not rolled back: the statements before it stay applied "
                      "(1 row changed) (counts as exit status 3)",
                      {kTargetFlagOnly, kOther}},
        InterruptCase{"InTransaction", {"--transaction"}, SIGINT, 130,
                      "interrupted by SIGINT at statement 3: rolled back, the database is unchanged (counts as exit "
                      "status 1)",
                      {kTarget, kOther}}),
    CaseName());

// A wait for another connection's lock ends at the signal, not at the busy
// timeout: here the host's own BEGIN waits, before any statement.
TEST(HostInterruptWhileWaiting, EndsTheWaitForALock) {
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};
    db.insert({kTarget, kOther});
    const SqliteDatabase lock = openSqlite(db.path(), SQLITE_OPEN_READWRITE);
    execSqlite(lock.get(), "BEGIN EXCLUSIVE");

    const ProcessResult result =
        interruptHost({"--transaction", pluginPath().string(), "sqlite:Database=" + db.path().string() +
                                                                ";BusyTimeout=3600000"},
                      "(begin transaction)", {SIGINT});

    EXPECT_EQ(result.exitCode, 130) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "interrupted by SIGINT before any statement: nothing was changed (counts as exit status 1)")
        << result.out;
    EXPECT_NE(result.out.find("\ndatabase is locked\nstatement: (begin transaction)\n"), std::string::npos)
        << result.out;
}

}  // namespace
