/*
 * Checks, before anything is run, that the connection's provider offers what the chosen options
 * need, then hands those capabilities out. requireCapabilities() compares each given option with
 * whether changeRecord() or backup() returns an object, and throws UsageError at the first gap.
 * changeRecordOf() and backupOf() rely on that check having passed.
 */
#include "RequiredCapabilities.h"

#include <editdb/dataaccess/ParsedConnectionString.h>

#include <stdexcept>
#include <string>

namespace editdb::host {
namespace {

// "an odbc: connection", as the connection string's prefix names its provider.
std::string connectionKind(const HostOptions& options) {
    // The connection string is parsed again only to name its provider in the message. A provider
    // outside the switch is called "this connection".
    switch (dataaccess::ParsedConnectionString(options.connectionString).provider()) {
    case dataaccess::ParsedConnectionString::Provider::Sqlite:
        return "an sqlite: connection";
    case dataaccess::ParsedConnectionString::Provider::Odbc:
        return "an odbc: connection";
    }
    return "this connection";
}

}  // namespace

// The options in the order the usage text lists them; the first one
// missing its capability is the one named.
void requireCapabilities(const HostOptions& options, dataaccess::DbConnection& connection) {
    // Each capability counts as offered when its pointer is not null.
    const bool record = connection.changeRecord() != nullptr;
    const bool backup = connection.backup() != nullptr;
    struct Need {
        const char* option;
        bool given;
        bool offered;
        const char* what;
    };
    const Need needs[] = {
        {"--rows", options.listRows, record, "a record of changed rows"},
        {"--undo-file", !options.undoFile.empty(), record, "a record of changed rows"},
        {"--revert", !options.revertFile.empty(), record, "to apply a record of changed rows"},
        {"--backup", !options.backupFile.empty(), backup, "a backup of the whole database"},
    };
    // Produces messages such as "--backup needs a backup of the whole database, which an odbc:
    // connection does not offer; nothing was run".
    for (const Need& need : needs)
        if (need.given && !need.offered)
            throw UsageError(std::string(need.option) + " needs " + need.what + ", which " + connectionKind(options) +
                             " does not offer; nothing was run");
}

dataaccess::ChangeRecordCapability& changeRecordOf(dataaccess::DbConnection& connection) {
    dataaccess::ChangeRecordCapability* record = connection.changeRecord();
    // A logic_error rather than a UsageError: a missing capability here means the caller skipped
    // requireCapabilities().
    if (!record) throw std::logic_error("this connection offers no record of changed rows");
    return *record;
}

dataaccess::BackupCapability& backupOf(dataaccess::DbConnection& connection) {
    dataaccess::BackupCapability* backup = connection.backup();
    if (!backup) throw std::logic_error("this connection offers no backup");
    return *backup;
}

}  // namespace editdb::host
