#pragma once

#include "HostOptions.h"
#include "OutputFilter.h"
#include "Report.h"

#include <string>
#include <vector>

namespace editdb::host {

// What a run will do, read from its options alone, before anything is
// opened: the report's header, whether rows are recorded, what needs the
// rollback, and what the database holds should the host leave at once.

// The report's first lines: the plug-in or undo file, the connection with
// its secrets hidden, the mode, and the backup and undo files asked for.
std::vector<Report::Field> reportHeader(const HostOptions& options, const OutputFilter& filter);

// Over ODBC the record reads the rows an UPDATE changes with a locking
// read, inside the statements' transaction, so a run that records them
// (--rows) runs in one transaction even when none was asked for: committed
// at its end, as --transaction is. Sets `options` so.
void implyTransaction(HostOptions& options);

// Whether the run records the rows it changes, given whether the open
// connection offers a record at all.
bool wantsRecord(const HostOptions& options, bool connectionRecords);

// The database's path, where it is a file: what an undo file says it came
// from, and what a revert checks it against.
std::string databasePath(const HostOptions& options);

// What the database holds should the host leave at once while its
// transaction is open.
const char* openTransactionNote(const HostOptions& options);

// What relies on the host's rollback, as a refusal names it ("a dry run").
std::string rollbackPurpose(const HostOptions& options);

}  // namespace editdb::host
