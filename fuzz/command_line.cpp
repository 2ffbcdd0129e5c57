// The command-line parser, the input split at NUL bytes into arguments as
// argv would hold them: it takes them or refuses them with UsageError, and
// what it takes is self-consistent.

#include "FuzzCheck.h"

#include "HostOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace editdb::host;
    using editdb::fuzz::require;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> arguments;
    // Splits at every NUL, so n NULs give n+1 arguments and an empty input gives one empty
    // argument. For example, "a\0" gives "a" and then "": at start 2, find returns npos, clamped
    // to 2, which yields an empty piece, and start becomes 3.
    for (std::size_t start = 0; start <= input.size();) {
        // The std::min turns npos into the input's end, so the last piece runs to the end of the
        // input.
        const std::size_t end = std::min(input.find('\0', start), input.size());
        arguments.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    try {
        const HostOptions options = parseCommandLine(arguments);
        // A help, version or show-undo-file request is taken as it is; the consistency checks
        // below apply only to runs.
        if (options.showHelp || options.showVersion || !options.showUndoFile.empty()) return 0;
        const bool reverting = !options.revertFile.empty();
        require(!reverting || options.pluginPath.empty(), "no plug-in with --revert");
        // A value of 0 counts as no plug-in argument given.
        require(!reverting || (options.text.empty() && options.value == 0), "no plug-in argument with --revert");
        require(!reverting || options.transaction != TransactionMode::None, "a revert in one transaction");
        require(options.connectionFile.empty() || options.connectionString.empty(), "one source of the connection");
        require(!(options.json && options.quiet), "--json and --quiet never together");
        if (!options.undoFile.empty())
            require(options.transaction == TransactionMode::Transaction, "an undo file's own transaction");
    } catch (const UsageError& error) {
        // Any refusal must carry a non-empty message.
        require(*error.what() != '\0', "a usage error that says what is wrong");
    }
    return 0;
}
