#pragma once

// What the layer checks of a statement text before, or while, a provider
// hands it to its C API: the same refusals on every provider, each thrown as
// DatabaseError with an SQLSTATE of its own and native code 0.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace dataaccess::detail {

// Throws (22021) when `sql` holds a NUL: C APIs stop reading there, so the
// database would run less than the caller sent.
void refuseNul(std::u16string_view sql);

// Whether `sql` holds nothing but white space, semicolons and comments
// (-- to the end of a line, /* ... */).
bool isBlank(std::u16string_view sql);

// Where the first statement of `sql` ends: just past the first semicolon
// outside quotes ('...', "...", `...`, [...]) and comments, or at the end.
std::size_t firstStatementEnd(std::u16string_view sql);

// Throws (42000) when a query's text goes on, after its first statement
// ends at `firstEnd`, with anything but white space, semicolons and
// comments: a query runs one statement, and the rest would be dropped or
// run unseen.
void refuseSecondStatement(std::u16string_view sql, std::size_t firstEnd);

// Throws (54000) when `sql`, `length` long in the units a C call counts
// (`unitsFor`: "bytes for sqlite3_prepare16_v2"), is longer than `most`.
void refuseLongerThan(std::u16string_view sql, std::size_t length, std::size_t most, const char* unitsFor);

// `length` as the C call's length type, checked before it is narrowed:
// a wrapped length would have the call read a different text, or past it.
template <typename Length>
Length lengthFor(std::u16string_view sql, std::size_t length, const char* unitsFor) {
    refuseLongerThan(sql, length, static_cast<std::size_t>(std::numeric_limits<Length>::max()), unitsFor);
    return static_cast<Length>(length);
}

}  // namespace dataaccess::detail
