#pragma once

namespace editdb::host {

// The host program's exit status, as --help and the README describe it.
enum ExitStatus : int {
    Applied = 0,           // applied; or a dry run that ran and was rolled back
    CorrectionFailed = 1,  // failed, and the database is as it was (nothing applied, or rolled back)
    UsageOrLoadError = 2,  // nothing was run
    PartlyApplied = 3,     // failed, and the database may hold part of the correction
};

}  // namespace editdb::host
