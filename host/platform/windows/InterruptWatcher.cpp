#include "../../InterruptWatcher.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace editdb::host {
namespace {

// POSIX's numbers, so that the exit statuses are the same as on Linux.
constexpr int kHangUp = 1;
constexpr int kInterrupt = SIGINT;   // 2
constexpr int kTerminate = SIGTERM;  // 15

// The console's handler is a plain function, called on a thread that the
// system starts for each event: it finds the watcher here.
std::atomic<InterruptWatcher*> watching{nullptr};

int signalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return kInterrupt;
    case CTRL_CLOSE_EVENT:
        return kHangUp;
    }
    return kTerminate;  // CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
}

// TRUE: the event is handled, and the process is not ended for it (the
// system still ends it after a close, once it has waited some seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
    InterruptWatcher* watcher = watching.load();
    if (!watcher) return FALSE;
    watcher->deliver(signalOf(event));
    return TRUE;
}

}  // namespace

struct InterruptWatcher::Source {};

InterruptWatcher::InterruptWatcher() : source_(std::make_unique<Source>()) {
    watching = this;
    SetConsoleCtrlHandler(&onConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
    SetConsoleCtrlHandler(&onConsoleEvent, FALSE);
    watching = nullptr;
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void InterruptWatcher::ignoreBrokenPipe() {}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case kInterrupt:
        return "SIGINT";
    case kTerminate:
        return "SIGTERM";
    case kHangUp:
        return "SIGHUP";
    }
    return "a signal";
}

}  // namespace editdb::host
