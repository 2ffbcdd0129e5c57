#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace editdb::host {

// How the host wraps the plug-in's call in a transaction of its own.
enum class TransactionMode {
    None,         // each statement commits on its own, as the connection does by default
    Transaction,  // one transaction: committed on success, rolled back on failure
    DryRun,       // one transaction, rolled back whatever happens
};

// What the command line asks of the host program.
struct HostOptions {
    std::string text;         // handed to the plug-in as its text argument
    std::int32_t value = 0;   // handed to the plug-in as its 32-bit argument
    std::string pluginPath;
    std::string connectionString;
    std::string connectionFile;  // where to read connectionString from; "-" is standard input
    TransactionMode transaction = TransactionMode::None;
    bool quiet = false;       // no report and no progress line
    bool trace = false;       // each statement on standard error as it is sent
    bool listRows = false;    // every changed row in the report, on a real run too
    std::string undoFile;     // where the way back is written before the commit
    std::string backupFile;   // where the database is copied before anything is sent
    std::string revertFile;   // an undo file to apply: no plug-in is run
    std::string showUndoFile; // an undo file to show: no database is opened
    bool json = false;        // the report as one JSON document
    bool showHelp = false;
    bool showVersion = false;

    // Whether connectionString names an SQLite database: a file, which
    // undoes an unfinished statement from its journal.
    bool connectsToSqlite() const;
};

// A command line that cannot be run; its message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Throws UsageError.
HostOptions parseCommandLine(const std::vector<std::string>& arguments);

// The checks that need the connection string, before it is opened: files
// that must not be there yet. What the options need of the connection's
// provider is asked once it is open (requireCapabilities). Throws UsageError.
void checkAgainstConnection(const HostOptions& options);

extern const char* const kUsageText;

}  // namespace editdb::host
