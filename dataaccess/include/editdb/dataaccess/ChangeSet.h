#pragma once

#include "editdb/dataaccess/Export.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace dataaccess {

// One value of a changed row, written as an SQL literal: 12, 1.5,
// 'it''s', x'00ff', NULL, and CAST(x'41ff' AS TEXT) for a text that is not
// well-formed UTF-8 or holds a NUL, so that SQLite reads back the very
// bytes the database held. `known` is false where the record holds no value
// (the row before an insert, the row after a delete).
struct SqlValue {
    bool known = false;
    std::string literal;
};

struct ChangedColumn {
    std::string name;
    SqlValue before;
    SqlValue after;
};

// One row that statements changed, as the record holds it: a row changed
// by several statements shows its first value before and its last after.
struct ChangedRow {
    enum class Operation { Insert, Update, Delete };

    struct KeyColumn {
        std::string name;
        std::string literal;
    };

    std::string table;
    Operation operation = Operation::Update;
    std::vector<KeyColumn> key;          // the primary key, which identifies the row
    std::vector<ChangedColumn> columns;  // the changed columns (every column for an insert or delete)
};

// A table whose changed rows a record could not hold, and why.
struct UnrecordedTable {
    std::string table;
    std::string reason;
};

// A column of a table whose rows a record holds.
struct RecordedColumn {
    std::string name;
    std::string declaredType;  // as the table declares it, perhaps empty
    unsigned keyPosition = 0;  // its place in the primary key, from 1; 0 when not in it
};

// A table whose rows a record holds, its columns in the record's order.
struct RecordedTable {
    std::string name;
    std::vector<RecordedColumn> columns;
};

// Which provider's record a ChangeSet carries as its payload.
enum class ChangeRecordKind {
    None,             // no payload: rows to show, nothing to apply
    SqliteChangeset,  // a changeset as SQLite's session extension writes it
    OdbcRows,         // rows read before and after each UPDATE over ODBC (OdbcRecordFormat.h)
};

// "none", "SQLite changeset", "ODBC rows".
DATAACCESS_API const char* describe(ChangeRecordKind kind) noexcept;

// A statement the record itself had the database run, beside the
// caller's: a read of the rows an UPDATE will change, or has changed.
struct RecordRead {
    std::string statement;
    std::chrono::nanoseconds elapsed{0};
    // Which of the caller's command texts since startRecord() it was read
    // for, counted from 1; it ran just before that text, or just after.
    std::size_t forText = 0;
    bool afterText = false;
};

// What a connection recorded of the rows its statements changed, from
// ChangeRecordCapability::startRecord() to takeRecord(): what anyone may
// show of it, and the provider's own record beside it.
struct ChangeSet {
    std::vector<ChangedRow> rows;
    // Tables whose rows statements changed but the record could not hold:
    // SQLite records no change to a table without a declared primary key,
    // nor to a row whose key is NULL.
    std::vector<UnrecordedTable> unrecorded;
    // The tables it holds changes of, as they were when it was taken: what
    // its columns are named, and what reading it back, or applying it by
    // name, checks it against.
    std::vector<RecordedTable> tables;
    // The record itself, in the form `kind` names: opaque to all but the
    // provider that wrote it (and, for an SQLite changeset, the functions
    // of SqliteChangesetFormat.h).
    ChangeRecordKind kind = ChangeRecordKind::None;
    std::string payload;
    // The statements the record had the database run, in order; none where
    // it reads nothing through statements (SQLite's session extension).
    std::vector<RecordRead> reads;

    bool complete() const noexcept { return unrecorded.empty(); }
};

// A change of a changeset that could not be applied as recorded.
struct ChangeConflict {
    enum class Kind {
        Changed,     // the row's values are no longer those recorded
        Gone,        // the row is no longer there
        Present,     // a row with the key is there already
        Constraint,  // applying it would break a constraint
        Mismatch,    // its table no longer has, position by position, the columns and key recorded
    };

    Kind kind = Kind::Changed;
    ChangedRow change;  // the change that met the conflict
};

// What applying a changeset did: the rows it holds, and each change that
// met a conflict. With any conflict, the caller rolls back.
struct AppliedChanges {
    std::vector<ChangedRow> rows;
    std::vector<ChangeConflict> conflicts;
};

// "changed since", "gone", "already there", "breaks a constraint".
DATAACCESS_API const char* describe(ChangeConflict::Kind kind) noexcept;

}  // namespace dataaccess
