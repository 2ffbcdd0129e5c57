// editdb-host on a MariaDB server that has stopped answering: the suite's
// server is frozen with SIGSTOP, which to the host looks as a network
// partition does. A connect waits for the server's greeting, and the
// driver's SQLCancel for the connection it opens to kill the query; one
// signal must still end the host within the cancel's time limit, saying
// that the database's state is unknown. These tests freeze the server that
// every server test shares, so ctest runs them alone (RUN_SERIAL).

#include "Backends.h"
#include "CancelTimeLimit.h"

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

using namespace testsupport;

namespace providers {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using editdb::host::CancelTimeLimit;

// What the host may take beyond the limit to leave: starting a thread,
// writing one line.
constexpr std::chrono::seconds kMargin{3};

// The suite's MariaDB server, stopped while this lives and always let go
// again, whatever the test's outcome.
class FrozenServer {
public:
    explicit FrozenServer(int pid) : pid_(pid) {
        if (::kill(pid_, SIGSTOP) != 0) throw std::runtime_error("cannot stop the MariaDB server");
    }
    ~FrozenServer() { ::kill(pid_, SIGCONT); }
    FrozenServer(const FrozenServer&) = delete;
    FrozenServer& operator=(const FrozenServer&) = delete;

private:
    int pid_;
};

// Whether the process holds a socket: the driver connecting, as nothing
// else of the host opens one.
bool holdsSocket(pid_t pid) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

constexpr long long kLimitMs = milliseconds(CancelTimeLimit::kLimit).count();
constexpr long long kMarginMs = milliseconds(kMargin).count();

// How the host's run on the frozen server ended.
struct Ending {
    int exitCode = -1;
    std::string out;
    long long afterSignal = 0;  // milliseconds from the last signal sent to the host's end
};

// Sends `signals` half a second apart, then waits
// for the host to end, no longer than the limit and the margin; kills it
// past that.
Ending signalAndWait(ChildProcess& host, const std::vector<int>& signals) {
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(milliseconds(500));
        host.signal(signals[i]);
    }
    const Clock::time_point sent = Clock::now();
    host.readUntil([](const std::string&) { return false; }, CancelTimeLimit::kLimit + kMargin);
    Ending ending;
    const Clock::duration waited = Clock::now() - sent;
    ending.afterSignal = std::chrono::duration_cast<milliseconds>(waited).count();
    if (waited >= CancelTimeLimit::kLimit + kMargin) host.kill();
    ending.out = host.readAll();
    ending.exitCode = host.wait();
    return ending;
}

class FrozenMariaDb : public ::testing::Test {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
        backend = std::make_unique<MariaDbBackend>();
        backend->insert({target(7, "A"), otherMatch()});
    }

    void TearDown() override {
        if (backend) killLeftovers();
    }

    // The queries the host left on the server, killed so that the
    // database can be dropped; the server rolls back their transaction.
    void killLeftovers() const {
        for (const Values& row : backend->query("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" +
                                                backend->database() + "' AND ID <> CONNECTION_ID()")) {
            try {
                backend->exec("KILL " + *row.at(0));
            } catch (const std::runtime_error&) {
                // Gone meanwhile.
            }
        }
    }

    ChildProcess startHost(const std::vector<std::string>& options = {"--transaction"}) const {
        std::vector<std::string> arguments{hostPath().string(), "--trace"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {pluginPath().string(), backend->connectionString()});
        return ChildProcess(arguments);
    }

    // The correction's last update sleeps on the server until killed.
    void slowDownLastUpdate() const {
        backend->exec("CREATE TRIGGER slowdown BEFORE UPDATE ON GZS007 FOR EACH ROW"
                      " SET NEW.GZS007006 = NEW.GZS007006 + 0 * SLEEP(IF(NEW.GZS007006 <> OLD.GZS007006, 600, 0))");
    }

    bool sleeping() const {
        return backend->query("SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep'"
                              " AND DB = '" + backend->database() + "'") != std::vector<Values>{{std::string("0")}};
    }

    std::unique_ptr<MariaDbBackend> backend;
};

const std::string kUnknownState = "SIGINT: the database has not answered within " +
                                  std::to_string(CancelTimeLimit::kLimit.count()) +
                                  " seconds: leaving without waiting for it, and without a report; the state of the "
                                  "database is unknown; ";

// The cancel waits on the server, and the host leaves once the limit has
// passed; a second signal meanwhile still leaves at once, as the watcher
// is not held up by the cancel. Without a transaction the server may still
// apply the statement it was running, and the host says so.
TEST_F(FrozenMariaDb, SignalDuringAStatementEndsTheHostWithinTheLimit) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<int> signals;
        std::string said;
    };
    const std::string leftOpen = "the transaction is left open: the server rolls it back when the connection drops, so "
                                 "the database will hold nothing of this run\n";
    const Case cases[] = {
        {"SIGINT once", {"--transaction"}, {SIGINT}, "editdb-host: " + kUnknownState + leftOpen},
        {"SIGINT twice", {"--transaction"}, {SIGINT, SIGINT},
         "editdb-host: SIGINT again: leaving at once, without a report; " + leftOpen},
        {"SIGINT once, no transaction", {}, {SIGINT},
         "editdb-host: " + kUnknownState +
             "there is no transaction: each statement that finished stays applied, and the server may still apply "
             "the one running\n"},
    };
    slowDownLastUpdate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess host = startHost(c.options);
        ASSERT_TRUE(host.readUntil("trace: " + std::string(kTargetUpdate) + "\n", std::chrono::seconds(60)))
            << host.output();
        for (int tries = 0; !sleeping(); ++tries) {
            ASSERT_LT(tries, 600) << "the update never reached the sleep";
            std::this_thread::sleep_for(milliseconds(50));
        }
        Ending ending;
        {
            const FrozenServer frozen(testServers().mariadbPid);
            ending = signalAndWait(host, c.signals);
        }
        const bool twice = c.signals.size() > 1;
        EXPECT_EQ(ending.exitCode, 130) << ending.out;
        EXPECT_LT(ending.afterSignal, kLimitMs + kMarginMs) << ending.out;
        EXPECT_NE(ending.out.find(c.said), std::string::npos) << ending.out;
        if (twice) {
            EXPECT_LT(ending.afterSignal, kLimitMs) << ending.out;
        } else {
            EXPECT_GE(ending.afterSignal, kLimitMs - 100) << ending.out;
        }
        EXPECT_EQ(ending.out.find("outcome"), std::string::npos) << ending.out;
        killLeftovers();
        if (!c.options.empty()) {
            EXPECT_EQ(backend->rows(), (std::vector<Row>{target(7, "A"), otherMatch()}));
        }
    }
}

// A connect waits for the greeting that a frozen server never sends.
TEST_F(FrozenMariaDb, SignalWhileConnectingEndsTheHostWithinTheLimit) {
    Ending ending;
    {
        const FrozenServer frozen(testServers().mariadbPid);
        ChildProcess host = startHost();
        for (int tries = 0; !holdsSocket(host.pid()); ++tries) {
            ASSERT_LT(tries, 600) << "the host never connected: " << host.readAll();
            std::this_thread::sleep_for(milliseconds(10));
        }
        ending = signalAndWait(host, {SIGINT});
    }
    EXPECT_EQ(ending.exitCode, 130) << ending.out;
    EXPECT_GE(ending.afterSignal, kLimitMs - 100) << ending.out;
    EXPECT_LT(ending.afterSignal, kLimitMs + kMarginMs) << ending.out;
    EXPECT_NE(ending.out.find("editdb-host: " + kUnknownState + "nothing was sent to the database\n"), std::string::npos)
        << ending.out;
    EXPECT_EQ(backend->rows(), (std::vector<Row>{target(7, "A"), otherMatch()}));
}

}  // namespace
}  // namespace providers
