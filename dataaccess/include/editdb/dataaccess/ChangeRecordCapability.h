#pragma once

#include "editdb/dataaccess/ChangeSet.h"
#include "editdb/dataaccess/Export.h"

namespace dataaccess {

// What a connection whose provider can record the rows that statements
// change, and apply such a record, offers (DbConnection::changeRecord());
// owned by the connection's open session. Its records are of one kind,
// kind(): it hands over only records of that kind, and applies no other.
class DATAACCESS_API ChangeRecordCapability {
public:
    // How an applied record's columns are matched to the tables as they are now.
    enum class ColumnMatch {
        ByPosition,  // as the tables held them when recorded; for a record that comes without its tables
        ByName,      // by the names in the record's `tables`, whatever order the tables have them in now
    };

    virtual ChangeRecordKind kind() const noexcept = 0;

    // Records every row that statements change in the main database from
    // now on, until takeRecord(); starting again starts a new record.
    virtual void startRecord() = 0;
    // Ends the record and hands it over. Take it before a rollback: a
    // rolled-back change leaves none. Throws std::logic_error where no
    // record was started.
    virtual ChangeSet takeRecord() = 0;
    // Applies `record`, skipping and naming each change that meets a
    // conflict; with any conflict, the caller rolls back. Throws
    // UnsupportedError, with nothing applied, for a record of another kind
    // than kind(); ChangesetError, with nothing applied, for one that
    // cannot be read, or whose columns are gone or whose tables have
    // another key now. A failure while it applies leaves the caller's
    // transaction to roll back.
    virtual AppliedChanges applyRecord(const ChangeSet& record, ColumnMatch match) = 0;

protected:
    // Never deleted through this interface: the session owns it.
    ~ChangeRecordCapability() = default;
};

}  // namespace dataaccess
