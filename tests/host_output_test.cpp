// editdb-host's report written where it cannot go, through POSIX's own
// means: a pipe whose reader has gone and a full device.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace testsupport;

namespace {

struct UnwritableCase {
    const char* name;
    const char* shell;  // runs the host, given as "$@"
    const char* trigger;  // makes the correction fail, or nullptr
    int exitCode;
    const char* message;
};

class HostUnwritableReport : public ::testing::TestWithParam<UnwritableCase> {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    void SetUp() override { db.insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}, otherMatch()}); }
};

// The status still says what happened to the database; standard error says
// that the report is missing.
TEST_P(HostUnwritableReport, SaysSoAndKeepsTheStatus) {
    struct sigaction pipeAction{};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    ASSERT_EQ(pipeAction.sa_handler, SIG_DFL) << "the host must not inherit SIGPIPE ignored for this to test anything";
    if (GetParam().trigger) db.exec(GetParam().trigger);

    const ProcessResult result =
        runProcess({"bash", "-c", GetParam().shell, "bash", hostPath().string(), pluginPath().string(),
                    db.path().string()});

    EXPECT_EQ(result.exitCode, GetParam().exitCode) << result.err;
    EXPECT_NE(result.err.find(std::string("editdb-host: the report could not be written to standard output: ") +
                              GetParam().message + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, HostUnwritableReport,
    ::testing::Values(
        UnwritableCase{"ReaderGone", R"("$@" | true; exit "${PIPESTATUS[0]}")", nullptr, 0, "Broken pipe"},
        UnwritableCase{"FullDevice", R"("$@" >/dev/full)", nullptr, 0, "No space left on device"},
        UnwritableCase{"FullDeviceAfterAFailure", R"("$@" >/dev/full)", "CREATE TRIGGER refuse BEFORE UPDATE OF "
                       "GZS007006 ON GZS007 BEGIN SELECT RAISE(ABORT, 'no'); END;", 3, "No space left on device"}),
    CaseName());

// Where printing is all a command does, output that cannot be written is
// its failure: exit status 1.
TEST(HostUnwritableOutput, FailsTheCommandsThatOnlyPrint) {
    TempDir dir;
    SqliteFile db{dir / "gzs007.db",
                  "CREATE TABLE GZS007 (GUID TEXT PRIMARY KEY, GZS007002 TEXT, GZS007003 TEXT, GZS007004 TEXT,"
                  " GZS007005 TEXT, GZS007006 INTEGER, SSSS014 INTEGER);"};
    db.insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}});
    const std::string undo = (dir / "fix.undo").string();
    ASSERT_EQ(runProcess({hostPath().string(), "--undo-file", undo, pluginPath().string(), db.path().string()}).exitCode,
              0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--show-undo", undo}, {"--json", "--show-undo", undo}}) {
        std::vector<std::string> argv{"bash", "-c", R"("$@" >/dev/full)", "bash", hostPath().string()};
        argv.insert(argv.end(), command.begin(), command.end());
        const ProcessResult result = runProcess(argv);
        EXPECT_EQ(result.exitCode, 1) << command.back();
        EXPECT_EQ(result.err, "editdb-host: the output could not be written to standard output: No space left on device\n")
            << command.back();
    }
}

}  // namespace
