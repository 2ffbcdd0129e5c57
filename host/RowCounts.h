#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace editdb::host {

// "1 row" or "4 rows".
std::string rowsText(std::int64_t rows);

// How the rows the statements matched (the database's own counts, added
// up) compare with the rows whose values changed (the record of changed
// rows, where one was taken: `changed`). Empty where the two agree, or
// where there is no record to compare with; otherwise
// "4 rows matched, 0 changed: they already held these values" or the like.
std::string matchedVersusChanged(std::int64_t matched, std::optional<std::size_t> changed);

}  // namespace editdb::host
