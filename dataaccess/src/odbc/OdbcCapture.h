#pragma once

// The change record over ODBC. It sees every text the session hands the
// driver, before and after it runs: a single-table UPDATE has the rows it
// will change read first with the server's locking read (its own condition,
// copied verbatim), and read again by primary key once it has run; anything
// it cannot follow makes the record incomplete, saying why, and is never
// passed over. It records inside the caller's transaction only: the locks
// of the first read keep the rows, and the range its condition scanned,
// as they were until the commit.
//
// A row that several UPDATEs change is held once, with its values before
// the first and after the last; one whose last values are its first ones
// again is left out, as SQLite's changeset leaves it out. The driver's
// count of each UPDATE's rows must be either the rows whose values differ
// (MariaDB's changed rows) or the rows read (found rows: PostgreSQL,
// SQLite, MariaDB with FOUND_ROWS); any other count makes the record
// incomplete.
//
// MariaDB converts TIMESTAMP values between UTC and the session's time
// zone: the record keeps the zone it read them in (its origin), and
// applying it sets the session's time_zone to that zone for as long as it
// applies, and back after, so that the instants compared and written are
// the ones recorded.

#include "OdbcCatalog.h"
#include "OdbcHandles.h"
#include "OdbcRecord.h"
#include "editdb/dataaccess/ChangeRecordCapability.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail::odbc {

class OdbcCapture final : public ChangeRecordCapability {
public:
    // Held while one of the record's own statements runs on `statement`:
    // the session's hold makes it the statement a cancel cancels, and
    // refuses it (throws) once the session is cancelled.
    using StatementGuard = std::function<std::shared_ptr<void>(const Statement& statement, std::u16string_view sql)>;

    // `dbmsName` is SQL_DBMS_NAME; `inTransaction` tells whether the session
    // has a transaction open (autocommit off) right now; `guard` may be empty.
    OdbcCapture(std::shared_ptr<const Connection> connection, std::string dbmsName,
                std::function<bool()> inTransaction, StatementGuard guard);
    ~OdbcCapture();

    ChangeRecordKind kind() const noexcept override { return ChangeRecordKind::OdbcRows; }
    // Throws std::logic_error outside a transaction: a record over ODBC
    // is only as good as the locks that keep its rows. Reads the origin
    // (SQLGetInfo, MariaDB's time zone), the dialect and the quote once.
    void startRecord() override;
    ChangeSet takeRecord() override;
    // Per row: the changed columns read by key with the locking read and
    // compared with the record's values before on the client; a row gone
    // or changed is a conflict and is skipped, the others are written with
    // typed parameters. A recorded column gone, or another key, throw
    // ChangesetError before any row is written; columns in other places
    // make a Mismatch of each row where matched ByPosition.
    AppliedChanges applyRecord(const ChangeSet& record, ColumnMatch match) override;

    // Called by the session for each text it hands the driver, through
    // execute() and openCursor() alike: beforeText just before, afterText
    // once it has run with the rows it changed (-1 where the driver cannot
    // tell). Both do nothing while no record is started. A failure of the
    // record's own reads is thrown as DatabaseError, the text not run.
    void beforeText(std::u16string_view sql);
    void afterText(std::int64_t rowsChanged);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dataaccess::detail::odbc
