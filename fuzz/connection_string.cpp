// The connection-string parser: any text is read into parts or refused
// with ConnectionStringError, and what it hides as secrets is gone from
// its redacted form.

#include "FuzzCheck.h"

#include <dataaccess/ConnectionStringError.h>
#include <dataaccess/ParsedConnectionString.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dataaccess::ParsedConnectionString parsed(text);
    try {
        parsed.checkSettings({"Database", "BusyTimeout", "MaxPageCount"});
    } catch (const dataaccess::ConnectionStringError&) {
        // Refused, with a message: what a user gets.
    }
    for (const auto& [key, value] : parsed.attributes()) {
        editdb::fuzz::require(!key.empty(), "an attribute with a key");
        editdb::fuzz::require(parsed.attribute(key).has_value(), "an attribute found by its key");
    }
    editdb::fuzz::require(parsed.body().size() <= text.size(), "a body inside the text");
    // A secret without '*' cannot come back out of the "***" put in its place.
    const std::string redacted = parsed.redacted();
    for (const std::string& secret : parsed.secrets()) {
        editdb::fuzz::require(!secret.empty(), "no empty secret");
        if (secret.find('*') == std::string::npos)
            editdb::fuzz::require(redacted.find(secret) == std::string::npos, "every secret hidden");
    }
    return 0;
}
