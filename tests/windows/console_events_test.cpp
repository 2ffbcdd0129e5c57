// The console events that end the process (the window closed, a log-off, a
// shutdown): Windows ends the program as soon as the handler returns, so the
// handler must hold on until the run has rolled back and reported. Wine
// cannot send those events, so the test calls the handler as Windows would,
// on a thread of its own.

#include <InterruptWatcher.h>
#include <platform/windows/ConsoleEvents.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace editdb::host;
using namespace std::chrono_literals;

namespace {

struct EventCase {
    DWORD event;
    int signal;
    bool waits;
};

class ConsoleEvent : public ::testing::TestWithParam<EventCase> {};

// The event reaches the armed handler as its signal; a closing event keeps
// the handler until the watcher goes, Ctrl-C returns at once.
TEST_P(ConsoleEvent, IsHandedOverAndWaitsForTheRunWhereWindowsWouldEndIt) {
    auto watcher = std::make_unique<InterruptWatcher>();
    std::atomic<int> received{0};
    watcher->arm([&](int signal) { received = signal; });

    std::future<BOOL> handled = std::async(std::launch::async, [] { return platform::onConsoleEvent(GetParam().event); });

    for (int i = 0; i < 200 && received == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(received, GetParam().signal);
    if (GetParam().waits) {
        EXPECT_EQ(handled.wait_for(500ms), std::future_status::timeout) << "returned before the run was over";
        watcher.reset();  // the run is over
    }
    ASSERT_EQ(handled.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(handled.get());
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleEvent,
                         ::testing::Values(EventCase{CTRL_C_EVENT, kSignalInterrupt, false},
                                           EventCase{CTRL_BREAK_EVENT, kSignalInterrupt, false},
                                           EventCase{CTRL_CLOSE_EVENT, kSignalHangUp, true},
                                           EventCase{CTRL_LOGOFF_EVENT, kSignalTerminate, true},
                                           EventCase{CTRL_SHUTDOWN_EVENT, kSignalTerminate, true}));

// No watcher, no handling: Windows' default handler ends the process.
TEST(ConsoleEventWithoutWatcher, IsLeftToWindows) { EXPECT_FALSE(platform::onConsoleEvent(CTRL_CLOSE_EVENT)); }

}  // namespace
