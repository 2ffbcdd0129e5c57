#pragma once

// The handler that Windows calls, on a thread of its own, for each console
// event; declared here for the tests, which cannot make Windows send a
// close, log-off or shutdown event.

#include <windows.h>

namespace editdb::host::platform {

// Hands the event to the watcher as SIGINT (Ctrl-C, Ctrl-Break), SIGHUP
// (the console closed) or SIGTERM (log-off, shutdown). Windows ends the
// process once the handler returns from the last three: it returns only
// when the watcher is destroyed, the run done and its report written, or
// after the few seconds that Windows grants. FALSE where no watcher is.
BOOL WINAPI onConsoleEvent(DWORD event);

}  // namespace editdb::host::platform
