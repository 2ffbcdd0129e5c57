#pragma once

// What a session can tell about its rollbacks, for a caller that must not
// say a rollback undid what it did not. Kept apart from the rest of the
// provider seam: a provider answers these questions or says it cannot.

#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/NonTransactionalTable.h"

#include <optional>
#include <string>
#include <vector>

namespace dataaccess::detail {

// SQLite's PRAGMA journal_mode answers "off" where the journal is off: its
// ROLLBACK then leaves the file in an undefined state, a half-written one
// included. Both SQLite providers say it in these words.
inline constexpr const char* kSqliteJournalOff = "the SQLite journal is off";

class RollbackVerification {
public:
    virtual ~RollbackVerification() = default;

    // Why a rollback on this session cannot undo a transaction (a driver
    // without transactions, one that only pretends them, SQLite's journal
    // switched off), in words fit for a message; nothing where it can. Asked
    // outside a transaction, before the caller begins the one it means to
    // roll back; it sends only what it needs to find out, and changes
    // nothing in the database.
    virtual std::optional<std::string> rollbackObstacle() = 0;

    // The tables of the current database whose engine a rollback does not
    // reach, with that engine; empty where every table takes part in
    // transactions, or the provider has no way to tell.
    virtual std::vector<NonTransactionalTable> nonTransactionalTables() = 0;

    // What the database said, at the last rollback(), that tells that a
    // change may have stayed in place (MariaDB's warning 1196, a driver's
    // SQL_SUCCESS_WITH_INFO from SQLEndTran); empty where it said nothing
    // of the kind, or before the first rollback.
    virtual std::vector<Diagnostic> rollbackWarnings() const = 0;
};

}  // namespace dataaccess::detail
