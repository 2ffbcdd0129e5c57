#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace editdb::host {

// Turns SIGINT, SIGTERM and SIGHUP into a call on a thread of its own, where
// the work they interrupt may be cancelled with calls that a signal handler
// must not make.
//
// On POSIX the signals are blocked, in every thread, from construction until
// the program ends: none of them can end the process while it lives, and one
// still pending when it is gone is dropped with the process rather than
// delivered. Construct it before any other thread is started, as a thread
// started earlier would still take the signals. On Windows the console's
// Ctrl-C and Ctrl-Break count as SIGINT, its closing as SIGHUP, and a log-off
// or shutdown as SIGTERM.
//
// What waits for the signals is each system's own (platform/posix/,
// platform/windows/); handing them over is the same everywhere.
class InterruptWatcher {
public:
    using Handler = std::function<void(int signalNumber)>;

    InterruptWatcher();
    // Stops watching. Never throws.
    ~InterruptWatcher();

    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // From now on the first signal calls `handler` on the watching thread;
    // one that came before is handed over at once, from this call. Only the
    // first signal of the program's run is ever handed to it: what it begins
    // (a cancel, then a rollback) is not begun again by the next. It must
    // return at once, leaving whatever may block (a cancel that waits on a
    // server) to another thread: while it runs, no later signal is seen.
    void arm(Handler handler);
    // No call of the handler runs, or will, once this returns.
    void disarm();
    // Every signal after the first, in any phase, armed or not, calls
    // `leave` on the watching thread, which ends the program: the way out of
    // a rollback that hangs or a wait that does not end.
    void onSecondSignal(Handler leave);

    // The first signal caught, 0 while none has come.
    int signalNumber() const;

    // Writing to a reader that has gone away fails with EPIPE, where it
    // would otherwise end the process at once with SIGPIPE.
    static void ignoreBrokenPipe();

    // Hands a signal over: the first one to the handler, if armed. Called
    // from the system's side; the handler runs under the lock, so that
    // disarm() waits for a call that has begun.
    void deliver(int signalNumber);

private:
    struct Source;  // what the system's side keeps

    std::unique_ptr<Source> source_;
    mutable std::mutex mutex_;
    Handler handler_;
    Handler leave_;
    int first_ = 0;
    bool handedOver_ = false;
    std::thread thread_;
};

// POSIX's numbers for the three signals, which Windows' console events are
// given too, so that the exit statuses are the same everywhere.
inline constexpr int kSignalHangUp = 1;
inline constexpr int kSignalInterrupt = 2;
inline constexpr int kSignalTerminate = 15;

// "SIGINT" for SIGINT and so on.
const char* signalName(int signalNumber);

}  // namespace editdb::host
