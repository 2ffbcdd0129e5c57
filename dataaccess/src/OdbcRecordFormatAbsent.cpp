#include "editdb/dataaccess/ChangesetError.h"
#include "editdb/dataaccess/OdbcRecordFormat.h"

// A build without ODBC still has these functions, so that whatever calls
// them links on every build; an ODBC record is all it cannot read.

namespace dataaccess {

namespace {

[[noreturn]] void refuse() {
    throw ChangesetError("this build has no ODBC support, so it cannot read a record an ODBC connection took");
}

}  // namespace

ChangeSet readOdbcRecord(const std::string&) { refuse(); }
OdbcRecordOrigin odbcRecordOrigin(const std::string&) { refuse(); }
std::string invertOdbcRecord(const std::string&) { refuse(); }

}  // namespace dataaccess
