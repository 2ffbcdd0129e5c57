#include "RowCounts.h"

namespace editdb::host {

std::string rowsText(std::int64_t rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

// An UPDATE counts every row its WHERE matched, even one that already held
// the new values, and a row that two statements matched counts twice; the
// record holds each row once, where its values differ at the end, and also
// the rows that triggers changed, which no statement counts. Only where
// nothing changed at all is the reason certain.
std::string matchedVersusChanged(std::int64_t matched, std::optional<std::size_t> changed) {
    if (!changed || static_cast<std::int64_t>(*changed) == matched) return std::string();
    const std::string text = rowsText(matched) + " matched, " + std::to_string(*changed) + " changed";
    return *changed == 0 ? text + ": they already held these values" : text;
}

}  // namespace editdb::host
