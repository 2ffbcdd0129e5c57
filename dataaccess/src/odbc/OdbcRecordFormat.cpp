#include "editdb/dataaccess/OdbcRecordFormat.h"

#include "OdbcRecord.h"

namespace dataaccess {

ChangeSet readOdbcRecord(const std::string& payload) {
    ChangeSet changeSet = detail::odbc::toChangeSet(detail::odbc::decodeRecord(payload));
    // The very payload read, not its encoding again: what was stored is what
    // is handed on.
    changeSet.payload = payload;
    return changeSet;
}

OdbcRecordOrigin odbcRecordOrigin(const std::string& payload) {
    const detail::odbc::RecordOrigin origin = detail::odbc::decodeRecord(payload).origin;
    return OdbcRecordOrigin{origin.serverName, origin.serverVersion, origin.database, origin.timeZone};
}

std::string invertOdbcRecord(const std::string& payload) {
    return detail::odbc::encodeRecord(detail::odbc::inverted(detail::odbc::decodeRecord(payload)));
}

}  // namespace dataaccess
