#include "NamedTables.h"

#include <editdb/dataaccess/Utf16.h>

#include <algorithm>
#include <iterator>
#include <set>

namespace editdb::host {
namespace {

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Bytes of a bare word: letters, digits, _ and $, and every byte of a
// character beyond ASCII, which MariaDB's unquoted names may hold.
bool isWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
           (byte >= 'A' && byte <= 'Z') || c == '_' || c == '$';
}

// The position just past the quote that `close` ends at, from `from`; a
// doubled closing quote stands for itself. The text's end if unclosed.
std::size_t quotedEnd(const std::string& text, std::size_t from, char close, std::string* inside) {
    std::size_t at = from;
    while (at < text.size()) {
        if (text[at] == close) {
            if (at + 1 < text.size() && text[at + 1] == close) {
                if (inside) inside->push_back(close);
                at += 2;
                continue;
            }
            return at + 1;
        }
        if (inside) inside->push_back(text[at]);
        ++at;
    }
    return at;
}

// Every identifier of `text`, lower-cased.
std::set<std::string> identifiers(const std::string& text) {
    std::set<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\'') {
            at = quotedEnd(text, at + 1, '\'', nullptr);
        } else if (c == '[' || c == '`' || c == '"') {
            std::string word;
            at = quotedEnd(text, at + 1, c == '[' ? ']' : c, &word);
            words.insert(asciiLower(std::move(word)));
        } else if (isWordByte(c)) {
            const std::size_t start = at;
            while (at < text.size() && isWordByte(text[at])) ++at;
            words.insert(asciiLower(text.substr(start, at - start)));
        } else {
            ++at;
        }
    }
    return words;
}

}  // namespace

using dataaccess::NonTransactionalTable;

std::vector<NonTransactionalTable> namedTables(std::u16string_view statement,
                                               const std::vector<NonTransactionalTable>& tables) {
    std::vector<NonTransactionalTable> named;
    if (tables.empty()) return named;
    const std::set<std::string> words = identifiers(dataaccess::toUtf8(statement));
    std::copy_if(tables.begin(), tables.end(), std::back_inserter(named),
                 [&](const NonTransactionalTable& table) { return words.count(asciiLower(table.name)) > 0; });
    return named;
}

}  // namespace editdb::host
