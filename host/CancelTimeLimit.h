#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace editdb::host {

// The time a run that a signal has interrupted has to come back from the
// database. A cancel may itself wait on the database (MariaDB's driver
// kills the query from a new connection, which a frozen server never
// answers), and so may a connect, a commit or a rollback: past this limit
// the host stops waiting and leaves.
//
// start() runs the cancel on a thread of its own and the clock on another,
// so that neither can hold up the thread that watches for the next signal.
// Thread-safe.
class CancelTimeLimit {
public:
    // Under the 5 seconds that Windows grants a process after a console
    // close, log-off or shutdown, so that the host can still say what it
    // leaves behind before Windows ends it.
    static constexpr std::chrono::seconds kLimit{4};

    // Called on the clock's thread when the limit passes; ends the program.
    using Abandon = std::function<void(int signalNumber)>;

    explicit CancelTimeLimit(Abandon abandon);
    // Waits for the cancel to return, with the clock still running (the
    // run's connection must outlive this), then stops the clock.
    ~CancelTimeLimit();

    CancelTimeLimit(const CancelTimeLimit&) = delete;
    CancelTimeLimit& operator=(const CancelTimeLimit&) = delete;

    // `signalNumber` came: calls `cancel` (if given) on a new thread and
    // starts the clock; returns at once. Only the first call counts, and
    // none once the run has ended.
    void start(int signalNumber, std::function<void()> cancel);
    // The run is done with the database: the clock stops. Should the limit
    // have passed already, this never returns: the program is on its way
    // out, and the run must not go on to print a report beside the words
    // that the database's state is unknown.
    void ended();

private:
    void waitOrAbandon(int signalNumber);

    Abandon abandon_;
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool started_ = false;
    bool ended_ = false;
    bool abandoning_ = false;
    std::thread canceller_;
    std::thread clock_;
};

}  // namespace editdb::host
