/*
 * Works out a run's plan from its HostOptions before any connection is opened: the report's header
 * lines, whether a transaction is implied, whether rows are recorded, the database's path, and the
 * wording used for a transaction left open or for a rollback that something relies on. Each
 * function reads only the options. Those that need the provider or the Database attribute parse
 * the connection string again on each call. implyTransaction is the only one that changes the
 * options, and it can change the mode, so it has to run before reportHeader, wantsRecord or
 * rollbackPurpose read the mode.
 */
#include "RunPlan.h"

#include <editdb/dataaccess/ParsedConnectionString.h>

namespace editdb::host {
namespace {

// Gives the text for the header's "mode" field. The empty string after the switch is returned only
// for a value that is none of the three enumerators.
const char* modeText(TransactionMode mode) {
    switch (mode) {
    case TransactionMode::None:
        return "no transaction: each statement is committed as it runs";
    case TransactionMode::Transaction:
        return "one transaction: committed on success, rolled back on failure";
    case TransactionMode::DryRun:
        return "dry run: one transaction, always rolled back";
    }
    return "";
}

}  // namespace

std::vector<Report::Field> reportHeader(const HostOptions& options, const OutputFilter& filter) {
    // A nonempty revertFile marks a revert, so the first field names the undo file being applied
    // instead of the plug-in. The backup and undo-file fields are added only where a path was
    // given, so the header holds three to five fields.
    const bool reverting = !options.revertFile.empty();
    std::vector<Report::Field> header{{reverting ? "undo file" : "plug-in",
                                       reverting ? options.revertFile : options.pluginPath},
                                      {"connection", filter.connection()},
                                      {"mode", modeText(options.transaction)}};
    if (!options.backupFile.empty()) header.emplace_back("backup", options.backupFile);
    if (!options.undoFile.empty()) header.emplace_back("undo file", options.undoFile);
    return header;
}

// An undo file or a revert already asks for a transaction; only --rows is
// left to imply one.
void implyTransaction(HostOptions& options) {
    // Only ODBC connections are affected, and only a mode of None is raised. For example, ODBC
    // with --rows and no mode becomes Transaction, a DryRun stays a DryRun, and SQLite with --rows
    // stays None.
    const bool odbc = dataaccess::ParsedConnectionString(options.connectionString).provider() ==
                      dataaccess::ParsedConnectionString::Provider::Odbc;
    if (odbc && options.listRows && options.transaction == TransactionMode::None)
        options.transaction = TransactionMode::Transaction;
}

// The rows are recorded where they are asked for, and in a dry run, which
// is for seeing them, wherever the open connection can record them.
bool wantsRecord(const HostOptions& options, bool connectionRecords) {
    // --rows or an undo file forces a record whatever the connection offers. A dry run without
    // either records only where connectionRecords is true.
    return options.listRows || !options.undoFile.empty() ||
           (options.transaction == TransactionMode::DryRun && connectionRecords);
}

std::string databasePath(const HostOptions& options) {
    // A connection string without a Database attribute gives the empty string.
    return dataaccess::ParsedConnectionString(options.connectionString).attribute("Database").value_or(std::string());
}

const char* openTransactionNote(const HostOptions& options) {
    return options.connectsToSqlite()
               ? "the transaction is left open: SQLite rolls it back from its journal the next time the database is "
                 "opened, so it will hold nothing of this run"
               : "the transaction is left open: the server rolls it back when the connection drops, so the database "
                 "will hold nothing of this run";
}

std::string rollbackPurpose(const HostOptions& options) {
    // The order of the checks decides the name: a dry run is named as such even when it also
    // reverts or writes an undo file, and a revert comes before an undo file.
    if (options.transaction == TransactionMode::DryRun) return "a dry run";
    if (!options.revertFile.empty()) return "a revert";
    if (!options.undoFile.empty()) return "an undo file";
    return "a run in one transaction";
}

}  // namespace editdb::host
