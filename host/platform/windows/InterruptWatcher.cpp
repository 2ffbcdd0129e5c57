#include "../../InterruptWatcher.h"

#include "../../CancelTimeLimit.h"
#include "ConsoleEvents.h"

#include <atomic>
#include <chrono>

namespace editdb::host {

// An event set when the watcher goes, which the handler of the events that
// end the process waits for.
struct InterruptWatcher::Source {
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Source() {
        if (finished) CloseHandle(finished);
    }
};

namespace {

// The console's handler is a plain function, called on a thread that the
// system starts for each event: it finds the watcher here.
std::atomic<InterruptWatcher*> watching{nullptr};
std::atomic<HANDLE> watcherFinished{nullptr};

// Windows waits 5 seconds after a close before it ends the process itself,
// and no longer than that at log-off or shutdown; the run has a little
// less, so that its report is out before then.
constexpr DWORD kGraceMilliseconds = 4500;
// A run whose database does not answer the cancel is left by the host
// itself, which says what it leaves behind, before Windows ends it silently.
static_assert(std::chrono::milliseconds(CancelTimeLimit::kLimit).count() < kGraceMilliseconds);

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

bool endsProcess(DWORD event) { return event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT; }

}  // namespace

namespace platform {

BOOL WINAPI onConsoleEvent(DWORD event) {
    InterruptWatcher* watcher = watching.load();
    if (!watcher) return FALSE;
    watcher->deliver(signalOf(event));
    if (endsProcess(event)) {
        const HANDLE finished = watcherFinished.load();
        if (finished) WaitForSingleObject(finished, kGraceMilliseconds);
    }
    return TRUE;
}

}  // namespace platform

InterruptWatcher::InterruptWatcher() : source_(std::make_unique<Source>()) {
    watcherFinished = source_->finished;
    watching = this;
    SetConsoleCtrlHandler(&platform::onConsoleEvent, TRUE);
}

// The handler may be waiting for this: the run is over.
InterruptWatcher::~InterruptWatcher() {
    SetConsoleCtrlHandler(&platform::onConsoleEvent, FALSE);
    watching = nullptr;
    if (source_->finished) SetEvent(source_->finished);
    watcherFinished = nullptr;
}

// Windows has no SIGPIPE: a write to a closed pipe fails with an error.
void InterruptWatcher::ignoreBrokenPipe() {}

}  // namespace editdb::host
