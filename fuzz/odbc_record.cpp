// The ODBC record's payload reader. Whatever it is given, it either reads a
// record or refuses the text with ChangesetError, never crashing nor
// allocating beyond the input's measure; a record it reads is written again
// as a payload that reads back as the very same record, and that payload
// is written the same once more (one record, one text).

#include "FuzzCheck.h"

#include "odbc/OdbcRecord.h"

#include <editdb/dataaccess/ChangesetError.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace dataaccess::detail::odbc;

bool sameColumn(const ColumnInfo& a, const ColumnInfo& b) {
    return a.name == b.name && a.dataType == b.dataType && a.typeName == b.typeName && a.columnSize == b.columnSize &&
           a.decimalDigits == b.decimalDigits && a.nullable == b.nullable && a.keyPosition == b.keyPosition &&
           a.generated == b.generated;
}

bool sameRow(const RowChange& a, const RowChange& b) {
    return a.key == b.key && a.columns == b.columns && a.before == b.before && a.after == b.after;
}

template <typename T, typename Same>
bool sameAll(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

bool sameRecord(const OdbcRecord& a, const OdbcRecord& b) {
    if (a.origin.serverName != b.origin.serverName || a.origin.serverVersion != b.origin.serverVersion ||
        a.origin.database != b.origin.database || a.origin.timeZone != b.origin.timeZone)
        return false;
    return sameAll(a.tables, b.tables, [](const TableChanges& x, const TableChanges& y) {
        return x.table.name == y.table.name && sameAll(x.table.columns, y.table.columns, sameColumn) &&
               sameAll(x.rows, y.rows, sameRow);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using editdb::fuzz::require;
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    OdbcRecord record;
    try {
        record = decodeRecord(payload);
    } catch (const dataaccess::ChangesetError&) {
        return 0;
    }
    const std::string written = encodeRecord(record);
    OdbcRecord again;
    try {
        again = decodeRecord(written);
    } catch (const dataaccess::ChangesetError&) {
        require(false, "a record read is written as a payload that reads back");
    }
    require(sameRecord(record, again), "the payload written reads back as the same record");
    require(encodeRecord(again) == written, "one record is written as one text");
    require(sameRecord(inverted(inverted(record)), record), "inverted twice is the same record");
    // What anyone may show of it is built without fault.
    require(toChangeSet(record).payload == written, "the change set carries the record's payload");
    return 0;
}
