#pragma once

// The change record over ODBC, as its payload carries it: where it was
// taken, each table's columns with their types, and each changed row's key
// and the values of its changed columns before and after. Its text form is
// what an undo file stores; decoding checks it whole.

#include "OdbcCatalog.h"
#include "OdbcValues.h"
#include "editdb/dataaccess/ChangeSet.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail::odbc {

// Where a record was taken (SQLGetInfo's SQL_DBMS_NAME, SQL_DBMS_VER and
// SQL_DATABASE_NAME), and the session's time zone its TIMESTAMP values
// were read in (MariaDB's @@session.time_zone, fixed while recording).
struct RecordOrigin {
    std::string serverName;
    std::string serverVersion;
    std::string database;
    std::string timeZone;
};

// One changed row: its key (the key columns' values, in key order), and the
// columns that changed (indices into the table's columns) with their values
// before and after, in the same order.
struct RowChange {
    std::vector<RecordValue> key;
    std::vector<std::size_t> columns;
    std::vector<RecordValue> before;
    std::vector<RecordValue> after;
};

struct TableChanges {
    TableInfo table;
    std::vector<RowChange> rows;
};

struct OdbcRecord {
    RecordOrigin origin;
    std::vector<TableChanges> tables;
};

// The payload's text form: versioned, line-based, every value escaped so
// that any byte survives. decodeRecord throws ChangesetError, saying what
// is wrong, for any text encodeRecord did not write: a record that reads
// back is one whose every row names its table's key and columns that exist.
std::string encodeRecord(const OdbcRecord& record);
OdbcRecord decodeRecord(std::string_view payload);

// The same changes the other way: before and after swapped.
OdbcRecord inverted(OdbcRecord record);

// What anyone may show of the record: its rows (key and changed columns as
// display literals), its tables, kind OdbcRows and the encoded payload.
ChangeSet toChangeSet(const OdbcRecord& record);

}  // namespace dataaccess::detail::odbc
