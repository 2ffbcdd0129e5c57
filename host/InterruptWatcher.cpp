#include "InterruptWatcher.h"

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

void InterruptWatcher::deliver(int signalNumber) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first_ != 0) return;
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
