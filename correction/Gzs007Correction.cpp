#include "Gzs007Correction.h"

#include "ConnectionAccess.h"
#include "SqlText.h"

#include <string>

namespace editdb {
namespace {

// Plain constants, so that loading the plug-in constructs nothing.
constexpr const char* kRowsToFlag = "A";  // GZS007004 of the rows whose SSSS014 is set
constexpr const char* kProbedGroup = "GZU011011";
constexpr const char* kProbedParent = "A520000000000000GZSSYS002_002";
constexpr const char* kTargetGuid = "A520000000000000GZU011011_013";

// The host stores booleans as integers, true as -1.
std::string asNumber(bool flag) { return flag ? "-1" : "0"; }

std::string flagUpdate() {
    return " update GZS007 set SSSS014=" + asNumber(true) + " where GZS007004=" + quoted(kRowsToFlag);
}

std::string otherRowProbe() {
    return " Select * from GZS007 where GZS007002=" + quoted(kProbedGroup) + " AND GZS007005=" +
           quoted(kProbedParent) + " AND [GUID]<>" + quoted(kTargetGuid);
}

std::string targetUpdate() { return " update GZS007 set GZS007006=0 where [GUID]=" + quoted(kTargetGuid); }

}  // namespace

void correctGzs007(dataaccess::DbConnection& connection) {
    runStatement(connection, flagUpdate());
    ProbeQuery probe(connection);
    probe.open(otherRowProbe());
    if (probe.foundRow()) runStatement(connection, targetUpdate());
}

}  // namespace editdb
