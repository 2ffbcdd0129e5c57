#include "StatementText.h"

#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/Utf16.h"

namespace dataaccess::detail {
namespace {

// The most of a refused text that its error carries: enough to tell which
// statement it was, without copying gigabytes into a message.
constexpr std::size_t kStatementShown = 200;

[[noreturn]] void refuse(const char* sqlState, const std::string& message, std::u16string_view sql) {
    const bool cut = sql.size() > kStatementShown;
    throw DatabaseError({Diagnostic{sqlState, 0, message}}, toUtf8(sql.substr(0, kStatementShown)) + (cut ? "..." : ""));
}

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// Where the comment that starts at `at` ends, or `at` when none starts
// there. One left open runs to the end, as SQLite reads it.
std::size_t commentEnd(std::u16string_view sql, std::size_t at) {
    const std::u16string_view rest = sql.substr(at);
    if (rest.substr(0, 2) == u"--") {
        const std::size_t newline = sql.find(u'\n', at);
        return newline == std::u16string_view::npos ? sql.size() : newline + 1;
    }
    if (rest.substr(0, 2) == u"/*") {
        const std::size_t close = sql.find(u"*/", at + 2);
        return close == std::u16string_view::npos ? sql.size() : close + 2;
    }
    return at;
}

char16_t closingQuote(char16_t c) {
    switch (c) {
    case u'\'':
    case u'"':
    case u'`':
        return c;
    case u'[':
        return u']';
    default:
        return 0;
    }
}

}  // namespace

void refuseNul(std::u16string_view sql) {
    const std::size_t nul = sql.find(u'\0');
    if (nul == std::u16string_view::npos) return;
    refuse("22021", "the statement text holds a NUL character (at " + std::to_string(nul) + ")", sql);
}

bool isBlank(std::u16string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (isSpace(sql[i]) || sql[i] == u';') ++i;
        else if (const std::size_t end = commentEnd(sql, i); end != i) i = end;
        else return false;
    }
    return true;
}

// A doubled quote inside a quoted text reads as the text closing and
// opening again, which comes to the same.
std::size_t firstStatementEnd(std::u16string_view sql) {
    std::size_t i = 0;
    while (i < sql.size()) {
        if (const std::size_t end = commentEnd(sql, i); end != i) {
            i = end;
        } else if (const char16_t close = closingQuote(sql[i])) {
            const std::size_t closed = sql.find(close, i + 1);
            if (closed == std::u16string_view::npos) return sql.size();
            i = closed + 1;
        } else if (sql[i++] == u';') {
            return i;
        }
    }
    return sql.size();
}

void refuseSecondStatement(std::u16string_view sql, std::size_t firstEnd) {
    if (isBlank(sql.substr(firstEnd))) return;
    refuse("42000", "a query runs one statement, and this text holds more than one", sql);
}

void refuseLongerThan(std::u16string_view sql, std::size_t length, std::size_t most, const char* unitsFor) {
    if (length <= most) return;
    refuse("54000",
           "the statement text is " + std::to_string(length) + " " + unitsFor + ", more than the " +
               std::to_string(most) + " it takes",
           sql);
}

}  // namespace dataaccess::detail
