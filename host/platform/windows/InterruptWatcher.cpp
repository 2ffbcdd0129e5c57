#include "../../InterruptWatcher.h"

#include <windows.h>

#include <atomic>

namespace editdb::host {
namespace {

// The console's handler is a plain function, called on a thread that the
// system starts for each event: it finds the watcher here.
std::atomic<InterruptWatcher*> watching{nullptr};

int signalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return kSignalInterrupt;
    case CTRL_CLOSE_EVENT:
        return kSignalHangUp;
    }
    return kSignalTerminate;  // CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT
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

}  // namespace editdb::host
