#include "InterruptWatcher.h"

#include <utility>

namespace editdb::host {

void InterruptWatcher::arm(Handler handler) {
    const std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
    if (first_ != 0 && !handedOver_) {
        handedOver_ = true;
        handler_(first_);
    }
}

void InterruptWatcher::disarm() {
    const std::lock_guard<std::mutex> lock(mutex_);
    handler_ = nullptr;
}

int InterruptWatcher::signalNumber() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return first_;
}

void InterruptWatcher::onSecondSignal(Handler leave) {
    const std::lock_guard<std::mutex> lock(mutex_);
    leave_ = std::move(leave);
}

// A second signal is handed over without the lock: the first one's handler
// may still hold it, blocked in whatever the second is to cut short.
void InterruptWatcher::deliver(int signalNumber) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (first_ != 0) {
        const Handler leave = leave_;
        lock.unlock();
        if (leave) leave(signalNumber);
        return;
    }
    first_ = signalNumber;
    if (handler_) {
        handedOver_ = true;
        handler_(first_);
    }
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case kSignalInterrupt:
        return "SIGINT";
    case kSignalTerminate:
        return "SIGTERM";
    case kSignalHangUp:
        return "SIGHUP";
    }
    return "a signal";
}

}  // namespace editdb::host
