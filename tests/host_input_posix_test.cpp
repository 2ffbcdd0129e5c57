// editdb-host started as POSIX shells can start it: without a standard
// stream, or on a FIFO that no one writes to. It never reads, writes or
// waits on the wrong descriptor, and a signal ends a wait in the kernel.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace testsupport;

namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{"G-other", kGroup, "B", kParent, 1, 0};

class HostInput : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    void SetUp() override { db.insert({kTarget, kOther}); }

    // Runs the host through sh with `redirection` (such as "<&-") and
    // `arguments`.
    ProcessResult runWith(const std::string& redirection, const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" " + redirection, "sh", hostPath().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProcess(argv);
    }
    bool unchanged() const { return db.rows() == std::vector<Row>{kTarget, kOther}; }
};

// A closed standard input is not the signal watcher's descriptor, nor
// anything else opened later: the host says it is closed, at once.
TEST_F(HostInput, ClosedStandardInputIsSaidAndReadsNothing) {
    const ProcessResult result = runWith("<&-", {"--connection-file", "-", pluginPath().string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              "editdb-host: standard input is closed: no connection string to read from it\n"
              "Try 'editdb-host --help'.\n");
    EXPECT_TRUE(unchanged());
}

// Without standard output the run goes on, its report written to nowhere
// rather than to whatever descriptor took number 1.
TEST_F(HostInput, ClosedStandardOutputLeavesTheRunAlone) {
    const ProcessResult result = runWith(">&-", {pluginPath().string(), db.path().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(db.rows().front().ssss014, -1);
}

// Whether the host `pid` waits in open(2) or openat(2) with its signal
// watcher running: its main thread's /proc/PID/syscall starts with the
// call's number, and the watcher is a second thread. (The loader's opens
// at start-up come before any thread.)
bool blockedInOpen(pid_t pid) {
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::error_code error;
    const auto tasks = std::distance(std::filesystem::directory_iterator(process / "task", error),
                                     std::filesystem::directory_iterator());
    if (error || tasks < 2) return false;
    std::ifstream syscall(process / "syscall");
    long number = -1;
    syscall >> number;
#if defined(__NR_open)
    if (number == __NR_open) return true;
#endif
    return number == __NR_openat;
}

struct FifoSignalCase {
    const char* name;
    int signal;
    int status;
    const char* signalName;
};

class HostInputFifo : public HostInput, public ::testing::WithParamInterface<FifoSignalCase> {};

// Opening a FIFO with no writer blocks in the kernel, where no signal can
// interrupt the main thread (the host blocks them all for its watcher): the
// watcher ends the program itself.
TEST_P(HostInputFifo, SignalEndsAnOpenThatBlocks) {
    const auto fifo = dir / "connection.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess host({hostPath().string(), "--connection-file", fifo.string(), pluginPath().string()},
                      ChildOutput::Separate);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!blockedInOpen(host.pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(blockedInOpen(host.pid())) << "the host never opened the FIFO";
    host.signal(GetParam().signal);
    host.readAll();
    EXPECT_EQ(host.wait(), GetParam().status);
    EXPECT_EQ(host.errors(), std::string("editdb-host: ") + GetParam().signalName +
                                 ": stopped before the run began; nothing was sent to the database\n");
    EXPECT_TRUE(unchanged());
}

INSTANTIATE_TEST_SUITE_P(Signals, HostInputFifo,
                         ::testing::Values(FifoSignalCase{"Interrupt", SIGINT, 130, "SIGINT"},
                                           FifoSignalCase{"Terminate", SIGTERM, 143, "SIGTERM"},
                                           FifoSignalCase{"HangUp", SIGHUP, 129, "SIGHUP"}),
                         CaseName());

}  // namespace
