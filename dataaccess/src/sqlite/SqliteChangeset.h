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

// Fills the tables and rows of `record` from its changeset, which SQLite's
// session made on `db` a moment ago, in one pass: each table as `db` has it
// now, read when the changeset first names it; the rows as readChangeset
// gives them, checked as it checks them.
void readTakenRecord(sqlite3* db, ChangeSet& record);

}  // namespace dataaccess::detail
