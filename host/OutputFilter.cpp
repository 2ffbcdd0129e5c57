/*
 * Makes text fit to print: escapeControls decodes UTF-8 character by character and writes as an
 * escape anything that could steer a terminal, and OutputFilter holds the parsed connection string
 * so that a message first loses its secrets and is then escaped.
 */
#include "OutputFilter.h"

#include <editdb/dataaccess/Utf16.h>

#include <cstdio>

namespace editdb::host {
namespace {

// Characters that would steer a terminal or reorder the text around them:
// the C1 controls (U+009B is a terminal's CSI), the line and paragraph
// separators, and the bidirectional controls.
bool isSteering(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscape(std::string& out, const char* format, unsigned long value) {
    char escape[16];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const dataaccess::Utf8Character character = dataaccess::decodeUtf8(text, i);
        const char32_t c = character.codePoint;
        // A byte that does not start well-formed UTF-8 is written as itself in hex, so a lone 0xff
        // becomes \xff.
        if (!character.valid) appendEscape(out, "\\x%02lx", static_cast<unsigned char>(text[i]));
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) appendEscape(out, "\\x%02lx", c);
        else if (isSteering(c)) appendEscape(out, "\\u{%04lx}", c);
        else out.append(text, i, character.length);
        i += character.length;
    }
    return out;
}

OutputFilter::OutputFilter(const std::string& connectionString) : connection_(connectionString) {}

// Hiding comes first, so the connection string's quotes are looked for in the message as received,
// before escaping could change their spelling.
std::string OutputFilter::operator()(std::string_view message) const { return escapeControls(hide(message)); }

std::string OutputFilter::hide(std::string_view message) const { return connection_.redactQuotesIn(message); }

std::string OutputFilter::connection() const { return connection_.redacted(); }

}  // namespace editdb::host
