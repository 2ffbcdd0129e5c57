#pragma once

namespace editdb::host {

// The host program's exit status, as --help and the README describe it.
enum ExitStatus : int {
    Applied = 0,           // applied; or a dry run that ran and was rolled back
    CorrectionFailed = 1,  // failed, and the database is as it was (nothing applied, or rolled back)
    UsageOrLoadError = 2,  // nothing was run
    PartlyApplied = 3,     // failed, and the database may hold part of the correction, or what it holds is unknown
};

// A run stopped by a signal ends with 128 and the signal's number, as a
// shell reports a command it killed: 130 for SIGINT, 143 for SIGTERM, 129
// for SIGHUP. The report says whether it amounts to 1 or to 3.
constexpr int interruptedStatus(int signalNumber) { return 128 + signalNumber; }

}  // namespace editdb::host
