#pragma once

// SQLite's changeset format, the payload of a ChangeSet of kind
// ChangeRecordKind::SqliteChangeset: read, checked and inverted without a
// connection, for a record kept outside the database (an undo file).

#include "editdb/dataaccess/ChangeSet.h"
#include "editdb/dataaccess/Export.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess {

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
