#include "SqlLiteral.h"

#include "editdb/dataaccess/Utf16.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dataaccess::detail {

// Copied a stretch at a time, up to each quote: a record's rows hold
// hundreds of thousands of these.
std::string quoted(std::string_view text, char quote) {
    std::string out(1, quote);
    out.reserve(text.size() + 2);
    for (std::size_t start = 0;;) {
        const std::size_t found = text.find(quote, start);
        if (found == std::string_view::npos) {
            out.append(text.substr(start));
            break;
        }
        out.append(text.substr(start, found + 1 - start));
        out += quote;
        start = found + 1;
    }
    return out += quote;
}

std::string quotedIdentifier(std::string_view name) { return quoted(name, '"'); }

std::string integerLiteral(std::int64_t value) { return std::to_string(value); }

std::string realLiteral(double value) {
    // printf's "inf" is no SQL: SQLite reads a number too large for a double
    // as infinity. (SQLite stores no NaN; it keeps NULL in its place.)
    if (std::isinf(value)) return value > 0 ? "9e999" : "-9e999";
    char text[32];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    std::string literal = text;
    if (literal.find_first_not_of("-0123456789") == std::string::npos) literal += ".0";
    return literal;
}

// A quoted literal would have to carry the odd bytes as they are, and a NUL
// ends SQLite's reading of it: such a text is written as its bytes, cast
// back to TEXT (in a UTF-8 database, the very same bytes).
std::string textLiteral(std::string_view text) {
    // Plain ASCII without a NUL, the usual text, needs no closer look.
    const bool plainAscii = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80;
    });
    if (!plainAscii && (text.find('\0') != std::string_view::npos || !isValidUtf8(text)))
        return "CAST(" + blobLiteral(text) + " AS TEXT)";
    return quoted(text, '\'');
}

std::string blobLiteral(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string literal = "x'";
    literal.reserve(bytes.size() * 2 + 3);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        literal += kDigits[byte >> 4];
        literal += kDigits[byte & 0xF];
    }
    return literal + '\'';
}

}  // namespace dataaccess::detail
