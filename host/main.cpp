// editdb-host: loads a correction plug-in and lets it correct a database
// through a connection that this program owns, as the host application does.
// What only a process has lives here: its standard streams, its signals,
// its arguments and its exit status; the rest is the host core library.

#include "EmergencyExit.h"
#include "ExitStatus.h"
#include "HostProgram.h"
#include "InterruptWatcher.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    using namespace editdb::host;
    // Before any descriptor is opened: the signal watcher's own among them.
    const platform::ClosedStreams closed = platform::prepareStandardStreams();
    InterruptWatcher::ignoreBrokenPipe();
    EmergencyExit emergency;
    // First, before any other thread exists; gone before `emergency` is.
    InterruptWatcher interrupts;
    interrupts.onSecondSignal([&emergency](int signalNumber) {
        emergency.leave(signalName(signalNumber), interruptedStatus(signalNumber));
    });
    // Until a run takes the signals over, nothing has been sent, and the
    // main thread may be blocked in the kernel where no signal reaches it
    // (opening a FIFO that no one writes to): the first signal ends the
    // program from the watcher's thread.
    interrupts.arm([](int signalNumber) {
        EmergencyExit::leaveBeforeStart(signalName(signalNumber), interruptedStatus(signalNumber));
    });
    return runProgram(platform::commandLineArguments(argc, argv), closed, interrupts, emergency);
}
