#pragma once

#include "editdb/dataaccess/Export.h"

#include <cstddef>
#include <string>
#include <string_view>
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

// What a connection recorded of the rows its statements changed, from
// DbConnection::startCapture() to takeCapture().
struct ChangeSet {
    std::vector<ChangedRow> rows;
    // Tables whose rows statements changed but the record could not hold:
    // SQLite records no change to a table without a declared primary key,
    // nor to a row whose key is NULL.
    std::vector<UnrecordedTable> unrecorded;
    // The record as SQLite's session extension writes a changeset.
    std::string changeset;
    // The tables it holds changes of, as they were when it was taken: what
    // its columns are named, and what reading it back, or applying it by
    // name, checks it against.
    std::vector<RecordedTable> tables;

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

// The changeset that undoes `changeset` (which holds the same tables).
// Throws DatabaseError for one that is not a well-formed changeset.
DATAACCESS_API std::string invertChangeset(const std::string& changeset);

// The rows of `changeset`, read without SQLite, every byte checked and
// every loop bounded by its length, each table checked against `tables`
// (the same tables, with the same columns and key) and its columns named
// after them; by table and key. Throws ChangesetError naming the first
// fault, and where it is.
DATAACCESS_API std::vector<ChangedRow> readChangeset(std::string_view changeset,
                                                     const std::vector<RecordedTable>& tables);

// Checks `changeset` as readChangeset does, without building its rows;
// returns how many changes it holds.
DATAACCESS_API std::size_t checkChangeset(std::string_view changeset, const std::vector<RecordedTable>& tables);

// The tables `changeset` holds, as far as it tells: their names and keys,
// the columns named by position ("column 1"), no declared types. For a
// changeset that comes without its tables; reads and checks it as
// readChangeset does.
DATAACCESS_API std::vector<RecordedTable> tablesOf(std::string_view changeset);

}  // namespace dataaccess
