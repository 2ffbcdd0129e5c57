// The connection-string parser: any text is read into parts or refused
// with ConnectionStringError; its redacted form hides each secret's value
// where it stands and changes nothing else; and a message that quotes no
// KEY=value pair (a statement, say) comes out of the filter unchanged.

#include "FuzzCheck.h"

#include <editdb/dataaccess/ConnectionStringError.h>
#include <editdb/dataaccess/ParsedConnectionString.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using dataaccess::ParsedConnectionString;

// Read again, the redacted text has the same attributes in the same order:
// each secret's value is "***", every other value as it was.
void checkRedaction(const ParsedConnectionString& parsed) {
    const ParsedConnectionString shown(parsed.redacted());
    editdb::fuzz::require(shown.provider() == parsed.provider(), "the provider kept");
    const auto before = parsed.attributes();
    const auto after = shown.attributes();
    editdb::fuzz::require(before.size() == after.size(), "as many attributes redacted");
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        editdb::fuzz::require(before[i].first == after[i].first, "the keys kept");
        const bool secret = ParsedConnectionString::isSecretKey(before[i].first);
        editdb::fuzz::require(after[i].second == (secret ? "***" : before[i].second),
                              "a secret's value hidden, every other one kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParsedConnectionString parsed(text);
    // Each check on its own, so that one's refusal leaves the other tried.
    // A refusal is a ConnectionStringError with its message: what a user gets.
    try {
        parsed.checkWellFormed();
    } catch (const dataaccess::ConnectionStringError&) {
    }
    try {
        parsed.checkSettings({"Database", "BusyTimeout", "MaxPageCount"});
    } catch (const dataaccess::ConnectionStringError&) {
    }
    for (const auto& [key, value] : parsed.attributes()) {
        editdb::fuzz::require(!key.empty(), "an attribute with a key");
        editdb::fuzz::require(parsed.attribute(key).has_value(), "an attribute found by its key");
    }
    editdb::fuzz::require(parsed.body().size() <= text.size(), "a body inside the text");
    checkRedaction(parsed);
    // The string as used: white space around it is dropped.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    const std::string used(first, std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), isSpace).base());
    editdb::fuzz::require(parsed.redactQuotesIn(used) == parsed.redacted(), "a quote of the whole text redacted");
    std::string statement = text;
    std::replace(statement.begin(), statement.end(), '=', ' ');
    editdb::fuzz::require(parsed.redactQuotesIn(statement) == statement, "a text without KEY=value unchanged");
    return 0;
}
