// The connection file's content checks, fed what the reader would hand
// them: the input up to and with its first LF, and at most one byte past
// the limit. What they take is one line of text within the limit.

#include "FuzzCheck.h"

#include "ConnectionFile.h"
#include "HostOptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace editdb::host;
    using editdb::fuzz::require;
    std::string_view head(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = head.find('\n');
    if (lineEnd != std::string_view::npos) head = head.substr(0, lineEnd + 1);
    head = head.substr(0, kConnectionFileLimit + 1);
    try {
        const std::string connection = connectionStringIn(head, "connection.txt");
        require(!connection.empty(), "a connection string that is not empty");
        require(connection.size() < kConnectionFileLimit, "a connection string within the limit");
        require(connection.find('\0') == std::string::npos, "no NUL byte");
        require(connection.find('\n') == std::string::npos, "one line");
        require(connection.rfind("\xEF\xBB\xBF", 0) != 0 || head.rfind("\xEF\xBB\xBF\xEF\xBB\xBF", 0) == 0,
                "the byte-order mark dropped");
    } catch (const UsageError& error) {
        require(std::string_view(error.what()).rfind("the connection file 'connection.txt' ", 0) == 0,
                "a refusal that names the file");
    }
    return 0;
}
