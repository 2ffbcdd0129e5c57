#include "CancelTimeLimit.h"

#include <system_error>
#include <utility>

namespace editdb::host {

CancelTimeLimit::CancelTimeLimit(Abandon abandon) : abandon_(std::move(abandon)) {}

// The cancel is joined first: should it still wait on the database, the
// clock is what ends the wait.
CancelTimeLimit::~CancelTimeLimit() {
    if (canceller_.joinable()) canceller_.join();
    ended();
    if (clock_.joinable()) clock_.join();
}

// A thread that cannot be started (the system out of them) must not end
// the program from the watcher's thread: the cancel then runs there, as a
// call that may block, and the run goes without a limit.
void CancelTimeLimit::start(int signalNumber, std::function<void()> cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (started_ || ended_) return;
    started_ = true;
    try {
        clock_ = std::thread([this, signalNumber] { waitOrAbandon(signalNumber); });
    } catch (const std::system_error&) {
    }
    if (!cancel) return;
    try {
        canceller_ = std::thread(cancel);
    } catch (const std::system_error&) {
        lock.unlock();
        cancel();
    }
}

void CancelTimeLimit::ended() {
    std::unique_lock<std::mutex> lock(mutex_);
    ended_ = true;
    if (abandoning_) {
        lock.unlock();
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    lock.unlock();
    endedChanged_.notify_all();
}

// Leaves through `abandon_` unless the run ends first; the lock is let go
// before, so that the run, should it come back now, stops in ended().
void CancelTimeLimit::waitOrAbandon(int signalNumber) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (endedChanged_.wait_for(lock, kLimit, [this] { return ended_; })) return;
    abandoning_ = true;
    lock.unlock();
    abandon_(signalNumber);
}

}  // namespace editdb::host
