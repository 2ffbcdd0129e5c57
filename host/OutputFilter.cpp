#include "OutputFilter.h"

#include <dataaccess/ParsedConnectionString.h>
#include <dataaccess/Utf16.h>

#include <cstdio>

namespace editdb::host {
std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}


OutputFilter::OutputFilter(const std::string& connectionString)
    : secrets_(dataaccess::ParsedConnectionString(connectionString).secrets()) {}

std::string OutputFilter::operator()(std::string_view text) const { return escapeControls(hide(text)); }

std::string OutputFilter::operator()(std::u16string_view text) const { return (*this)(dataaccess::toUtf8(text)); }

std::string OutputFilter::hide(std::string_view text) const {
    return dataaccess::hideSecrets(std::string(text), secrets_);
}

std::string OutputFilter::hide(std::u16string_view text) const { return hide(dataaccess::toUtf8(text)); }

}  // namespace editdb::host
