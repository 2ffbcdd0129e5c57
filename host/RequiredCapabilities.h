#pragma once

#include "HostOptions.h"

#include <editdb/dataaccess/DbConnection.h>

namespace editdb::host {

// Asks the open connection for what `options` need of its provider: a
// record of changed rows (--rows, --undo-file, --revert) and a backup
// (--backup). Throws UsageError naming the first option whose need the
// provider does not meet; nothing has been sent then.
void requireCapabilities(const HostOptions& options, dataaccess::DbConnection& connection);

// The connection's change record and backup, which requireCapabilities()
// found there. Throws std::logic_error where the connection has none.
dataaccess::ChangeRecordCapability& changeRecordOf(dataaccess::DbConnection& connection);
dataaccess::BackupCapability& backupOf(dataaccess::DbConnection& connection);

}  // namespace editdb::host
