// The signals other than Ctrl-C that stop editdb-host, which only POSIX
// systems send from one process to another: each ends the run as Ctrl-C
// does, with its own exit status.

#include "HostInterrupt.h"
#include "HostUndoFile.h"

#include <sqlite3.h>

#include <csignal>

using namespace testsupport;
using namespace interrupts;

namespace {

INSTANTIATE_TEST_SUITE_P(
    Signals, HostInterrupt,
    ::testing::Values(
        InterruptCase{"TermInTransaction", {"--transaction"}, SIGTERM, 143,
                      "interrupted by SIGTERM at statement 3: rolled back, the database is unchanged (counts as exit "
                      "status 1)",
                      {kTarget, kOther}},
        InterruptCase{"HupInDryRun", {"--dry-run"}, SIGHUP, 129,
                      "interrupted by SIGHUP at statement 3: rolled back, the database is unchanged (counts as exit "
                      "status 1)",
                      {kTarget, kOther}}),
    CaseName());

// A signal the host was started with set to be ignored, as nohup leaves
// SIGHUP, stays ignored: the run goes on until a signal it may act on.
TEST_F(HostInterrupt, SignalIgnoredAtStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);  // inherited by the host through exec
    const ProcessResult result =
        interruptHost({"--transaction", pluginPath().string(), db.path().string()}, kTargetUpdate, {SIGHUP, SIGINT});
    sigaction(SIGHUP, &before, nullptr);

    EXPECT_EQ(result.exitCode, 130) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "interrupted by SIGINT at statement 3: rolled back, the database is unchanged (counts as exit status 1)")
        << result.out;
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
}

struct RevertSignalCase {
    const char* name;
    int signal;
    const char* signalName;
};

class HostRevertSignal : public undofiles::UndoFixture, public ::testing::WithParamInterface<RevertSignalCase> {};

// A revert waiting for another connection's write lock is stopped like a
// correction: nothing restored, the database as the correction left it.
TEST_P(HostRevertSignal, StopsTheWaitWithNothingRestored) {
    const std::string corrected = dumpDatabase(db.path());
    const SqliteDatabase holder = openSqlite(db.path(), SQLITE_OPEN_READWRITE);
    execSqlite(holder.get(), "BEGIN IMMEDIATE");

    const ProcessResult result = interruptHost({"--revert", undo.string(), db.path().string()}, "(begin transaction)",
                                               {GetParam().signal});

    EXPECT_EQ(result.exitCode, 128 + GetParam().signal) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"), std::string("interrupted by ") + GetParam().signalName +
                                                      " before any statement: nothing was changed (counts as exit status 1)")
        << result.out;
    execSqlite(holder.get(), "ROLLBACK");
    EXPECT_EQ(dumpDatabase(db.path()), corrected);
}

INSTANTIATE_TEST_SUITE_P(Signals, HostRevertSignal,
                         ::testing::Values(RevertSignalCase{"Int", SIGINT, "SIGINT"},
                                           RevertSignalCase{"Term", SIGTERM, "SIGTERM"},
                                           RevertSignalCase{"Hup", SIGHUP, "SIGHUP"}),
                         CaseName());

}  // namespace
