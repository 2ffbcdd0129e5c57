#pragma once

// The seam between the connection and the database providers. A provider
// turns a connection string into a Session; the connection and its queries
// speak to the database only through these two interfaces.

#include "RollbackVerification.h"
#include "editdb/dataaccess/BackupCapability.h"
#include "editdb/dataaccess/ChangeRecordCapability.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace dataaccess {
class ParsedConnectionString;
}

namespace dataaccess::detail {

// What an open query keeps once it knows whether a row exists. It holds no
// lock on the database and reads nothing more.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual bool isEmpty() const noexcept = 0;
};

// One open session on a database. Every failure is thrown as DatabaseError.
// What it can tell about its rollbacks is RollbackVerification's.
class Session : public RollbackVerification {
public:
    virtual ~Session() = default;

    // Runs the statement text to completion; returns the rows it changed.
    virtual std::int64_t execute(std::u16string_view sql) = 0;

    // Runs a query, reads at most its first row, and lets go of the rest.
    virtual std::unique_ptr<Cursor> openCursor(std::u16string_view sql) = 0;

    // Explicit transactions; between them statements are not committed on
    // their own. rollback() is also what a closing session does with a
    // transaction still open.
    virtual void beginTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // Cancels the statement that execute() or openCursor() is running now,
    // and makes every later call of either fail before it reaches the
    // database, with the provider's own error for a cancelled statement.
    // Transactions are left to their owner: begin, commit and rollback still
    // run. The one member that may be called from another thread while the
    // session is in use; never throws.
    virtual void cancel() noexcept = 0;

    // What only some providers offer: each is owned by the session and
    // lives as long as it does, or is nullptr where the provider lacks it.
    virtual BackupCapability* backup() noexcept { return nullptr; }
    virtual ChangeRecordCapability* changeRecord() noexcept { return nullptr; }
};

// Opens a session with the provider that the connection string names.
std::unique_ptr<Session> openSession(const ParsedConnectionString& connectionString);

}  // namespace dataaccess::detail
