#pragma once

#include "dataaccess/Export.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dataaccess {

// One value of a changed row, written as an SQL literal: 12, 1.5,
// 'it''s', x'00ff', NULL. `known` is false where the record holds no value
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

    bool complete() const noexcept { return unrecorded.empty(); }
};

// A change of a changeset that could not be applied as recorded.
struct ChangeConflict {
    enum class Kind {
        Changed,     // the row's values are no longer those recorded
        Gone,        // the row is no longer there
        Present,     // a row with the key is there already
        Constraint,  // applying it would break a constraint
        Mismatch,    // its table no longer has the columns and key recorded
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

// The changeset that undoes `changeset`. Throws DatabaseError for one that
// is not a well-formed changeset.
DATAACCESS_API std::string invertChangeset(const std::string& changeset);

}  // namespace dataaccess
