/*
 * Names each kind of change record in short words fit for a message.
 */
#include "editdb/dataaccess/ChangeSet.h"

namespace dataaccess {

const char* describe(ChangeRecordKind kind) noexcept {
    switch (kind) {
    case ChangeRecordKind::None:
        return "none";
    case ChangeRecordKind::SqliteChangeset:
        return "SQLite changeset";
    case ChangeRecordKind::OdbcRows:
        return "ODBC rows";
    }
    // A value outside the enumeration gets an empty text.
    return "";
}

}  // namespace dataaccess
