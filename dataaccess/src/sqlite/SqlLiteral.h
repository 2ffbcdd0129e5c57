#pragma once

// Values and names written as SQLite reads them back: the literals of the
// record of changed rows, and the identifiers of the statements the
// provider builds itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace dataaccess::detail {

// `text` between `quote`s, each `quote` inside doubled: 'it''s', "a""b".
std::string quoted(std::string_view text, char quote);
// A table's or column's name as an SQL identifier: "GZS007", "a""b".
std::string quotedIdentifier(std::string_view name);

std::string integerLiteral(std::int64_t value);
// The shortest decimal that reads back as the same double, and reads as a
// real: 2.0, not 2.
std::string realLiteral(double value);
// 'text', each quote doubled; CAST(x'41ff' AS TEXT) for a text that is not
// well-formed UTF-8 or holds a NUL, so that its bytes are kept exactly.
std::string textLiteral(std::string_view text);
// x'00ff'.
std::string blobLiteral(std::string_view bytes);

}  // namespace dataaccess::detail
