#pragma once

#include "EmergencyExit.h"
#include "InterruptWatcher.h"
#include "platform/Process.h"

#include <string>
#include <vector>

namespace editdb::host {

// The program's work once its process is set up: reads `arguments` (those
// after the program's name), runs what they ask for (the help, the
// version, an undo file shown, a correction or a revert), writes the
// report, flushes standard output and returns the exit status. A run takes
// the signals over from `interrupts` while it talks to the database, and
// keeps `emergency` up to date with what a second signal would leave.
int runProgram(const std::vector<std::string>& arguments, const platform::ClosedStreams& closed,
               InterruptWatcher& interrupts, EmergencyExit& emergency);

}  // namespace editdb::host
