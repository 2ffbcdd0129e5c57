#pragma once

#include "editdb/dataaccess/Export.h"

#include <string>

namespace dataaccess {

// What a connection whose provider can copy its database whole offers
// (DbConnection::backup()); owned by the connection's open session.
class DATAACCESS_API BackupCapability {
public:
    // Copies the whole database, as it is at one moment, into `path`, an
    // empty file that the caller has created (and so chosen who may read),
    // and checks the copy as a database of its own. Waits for another
    // connection's lock as long as the busy timeout says, and is stopped by
    // DbConnection::Cancel(). Throws DatabaseError, and std::invalid_argument
    // for a file that is not empty; leaves the file to the caller.
    virtual void backupTo(const std::string& path) = 0;

protected:
    // Never deleted through this interface: the session owns it.
    ~BackupCapability() = default;
};

}  // namespace dataaccess
