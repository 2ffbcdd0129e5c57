#pragma once

// Changesets applied to an SQLite database, each conflict collected, and
// the rows a changeset holds read back with their column names.

#include "editdb/dataaccess/ChangeSet.h"

#include <string>
#include <vector>

struct sqlite3;

namespace dataaccess::detail {

// Applies `changeset` to the main database of `db`, skipping each change
// that meets a conflict and naming it. With `byName`, the tables as the
// changeset was recorded: each column is matched by name to the table as
// it is now, whatever its order. Without, columns go by position, and a
// table that no longer has the recorded columns is a conflict for each of
// its changes, none of which is applied. Throws ChangesetError, with
// nothing applied, for a changeset that cannot be read or no longer fits.
AppliedChanges applyChangeset(sqlite3* db, const std::string& changeset, const std::vector<RecordedTable>* byName);

}  // namespace dataaccess::detail
