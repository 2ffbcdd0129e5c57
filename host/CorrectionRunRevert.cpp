// Applying an undo file in place of a plug-in's correction.

#include "CorrectionRun.h"

#include "FailureKind.h"
#include "Outcome.h"
#include "RequiredCapabilities.h"
#include "RunPlan.h"
#include "platform/File.h"

#include <editdb/dataaccess/ConnectionStringError.h>
#include <editdb/dataaccess/OdbcRecordFormat.h>

#include <iostream>

namespace editdb::host {

// The undo file's changes go in as one transaction, committed only when
// every row is as the correction left it: a row changed since, or gone,
// is a conflict, and one conflict rolls back all. A signal stops it as it
// stops a correction.
int CorrectionRun::revert(const UndoFile& undo) {
    dataaccess::AppliedChanges applied;
    try {
        connection_.Open();  // a connection string it cannot use is a usage error, said alone
        requireCapabilities(options_, connection_);
        requireKindOf(undo);
        checkRollback();
        if (!options_.backupFile.empty()) backUp();
        beginTransaction();
        noteOrigin(undo);
        hostStep("(apply undo file)",
                 [&] { applied = changeRecordOf(connection_).applyRecord(recordOf(undo), columnMatchOf(undo)); });
    } catch (const dataaccess::ConnectionStringError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (lastChanceToInterrupt()) return stopped(RunStop::Interrupted, failure);
        return stopped(isRefusal(failure) ? RunStop::Refused : RunStop::Failed, failure);
    }
    restoredRows_ = static_cast<std::int64_t>(applied.rows.size());
    const bool conflicts = !applied.conflicts.empty();
    report_.setRows(conflicts || options_.transaction == TransactionMode::DryRun ? "rows to restore" : "rows restored",
                    rowsToShow(std::move(applied.rows)));
    if (!conflicts) return succeeded();
    if (lastChanceToInterrupt()) return stopped(RunStop::Interrupted, nullptr);
    RunFacts facts = factsAt(RunStop::Conflicts);
    facts.conflicts = applied.conflicts.size();
    report_.setConflicts(std::move(applied.conflicts));
    std::cerr << "editdb-host: " << conflictsSentence(facts.conflicts) << '\n';
    return conclude(facts);
}

// A connection applies records of its own kind alone: an SQLite changeset
// means nothing to a server, nor a server's rows to SQLite.
void CorrectionRun::requireKindOf(const UndoFile& undo) {
    const dataaccess::ChangeRecordKind kind = changeRecordOf(connection_).kind();
    if (kind == undo.kind) return;
    const bool fromServer = undo.kind == dataaccess::ChangeRecordKind::OdbcRows;
    throw UsageError(std::string("--revert: the undo file holds ") +
                     (fromServer ? "the rows of a record taken over ODBC, which an sqlite: connection"
                                 : "an SQLite changeset, which an odbc: connection") +
                     " cannot apply (its record is of kind " + dataaccess::describe(kind) + "); nothing was run");
}

// The server and database the open connection is on, as a record taken on
// it names them: the origin an undo file written now would have. What the
// record read to learn it is listed among the host's steps.
dataaccess::OdbcRecordOrigin CorrectionRun::serverOrigin() {
    dataaccess::ChangeRecordCapability& record = changeRecordOf(connection_);
    record.startRecord();
    const dataaccess::ChangeSet empty = record.takeRecord();
    for (const dataaccess::RecordRead& read : empty.reads)
        report_.add(ReportLine::hostStep("(record: read the origin) " + read.statement, read.elapsed, false));
    return dataaccess::odbcRecordOrigin(empty.payload);
}

// Where the undo file came from goes into the report, with a warning where
// it cannot be trusted as far as the current format can: a file of format
// 1, or one written from another database file or on another server or
// database (the conflict check then decides whether its rows fit). Called
// in the revert's transaction, which a record over ODBC needs.
void CorrectionRun::noteOrigin(const UndoFile& undo) {
    report_.addField("origin", describeOrigin(undo));
    std::vector<std::string> warnings;
    if (!undo.origin) {
        warnings.push_back("an undo file of format " + std::to_string(undo.format) +
                           " has no checksum and no column names: a file cut at the end of a row, or a table whose "
                           "columns were reordered since, cannot be told; its columns are matched by position");
    } else if (undo.kind == dataaccess::ChangeRecordKind::OdbcRows) {
        const dataaccess::OdbcRecordOrigin here = serverOrigin();
        if (here.serverName != undo.origin->serverName || here.database != undo.origin->database)
            warnings.push_back("the undo file was written from database " + undo.origin->database + " on " +
                               undo.origin->serverName + ", and this connection is on database " + here.database +
                               " on " + here.serverName + "; the conflict check decides whether its rows fit");
    } else {
        const std::string identity = platform::fileIdentity(databasePath(options_));
        if (!undo.origin->identity.empty() && !identity.empty() && identity != undo.origin->identity)
            warnings.push_back("the undo file was written from " + undo.origin->database +
                               ", another file than this database; the conflict check decides whether its rows fit");
    }
    for (std::string& warning : warnings) {
        std::cerr << "editdb-host: warning: " << filter_(std::string_view(warning)) << '\n';
        report_.addWarning(std::move(warning));
    }
}

}  // namespace editdb::host
