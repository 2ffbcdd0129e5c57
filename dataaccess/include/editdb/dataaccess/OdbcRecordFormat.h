#pragma once

// Reading and turning round a record that an ODBC connection took
// (ChangeRecordKind::OdbcRows), without a connection: what an undo file
// holds and shows.

#include "editdb/dataaccess/ChangeSet.h"
#include "editdb/dataaccess/Export.h"

#include <string>

namespace dataaccess {

// Where a record was taken: the server's name and version and the database,
// as the driver told them, and the time zone its timestamps were read in.
struct OdbcRecordOrigin {
    std::string serverName;
    std::string serverVersion;
    std::string database;
    std::string timeZone;
};

// The record's rows and tables as a ChangeSet of kind OdbcRows holding
// `payload`. Throws ChangesetError for a payload that cannot be read.
DATAACCESS_API ChangeSet readOdbcRecord(const std::string& payload);
// Where it was taken. Throws ChangesetError as readOdbcRecord does.
DATAACCESS_API OdbcRecordOrigin odbcRecordOrigin(const std::string& payload);
// The payload that undoes it: every row's values before and after swapped.
// Throws ChangesetError as readOdbcRecord does.
DATAACCESS_API std::string invertOdbcRecord(const std::string& payload);

}  // namespace dataaccess
