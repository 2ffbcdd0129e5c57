#include "CancelTimeLimit.h"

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

void CancelTimeLimit::start(int signalNumber, std::function<void()> cancel) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (started_ || ended_) return;
    started_ = true;
    if (cancel) canceller_ = std::thread(std::move(cancel));
    clock_ = std::thread([this, signalNumber] { waitOrAbandon(signalNumber); });
}

void CancelTimeLimit::ended() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    endedChanged_.notify_all();
}

// Leaves through `abandon_` unless the run ends first; the lock is let go
// before, as the run may be about to take it.
void CancelTimeLimit::waitOrAbandon(int signalNumber) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (endedChanged_.wait_for(lock, kLimit, [this] { return ended_; })) return;
    lock.unlock();
    abandon_(signalNumber);
}

}  // namespace editdb::host
