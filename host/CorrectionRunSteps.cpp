// Running the plug-in's statements inside the host's transaction, or
// without one, and ending that transaction as the mode asks.

#include "CorrectionRun.h"

#include "FailureKind.h"
#include "RequiredCapabilities.h"
#include "RunPlan.h"

#include <editdb/dataaccess/ConnectionStringError.h>

#include <iostream>

namespace editdb::host {

// A database that cannot be opened, or a transaction that cannot begin,
// fails the run before the plug-in is called: nothing was sent. Without a
// transaction each statement is committed as it runs, so once the plug-in
// has returned a signal has nothing left to stop; with one, it stops the
// run until the host commits.
int CorrectionRun::runSteps(ExecEditDbFunction execEditDb) {
    std::exception_ptr failure;
    bool correctionRan = false;
    try {
        connection_.Open();
        requireCapabilities(options_, connection_);
        if (options_.transaction != TransactionMode::None) checkRollback();
        else rollbackCheck_.emplace(connection_);  // notes the tables that would keep a statement's part
        if (!options_.backupFile.empty()) backUp();
        if (options_.transaction != TransactionMode::None) beginTransaction();
        else startWithoutTransaction();
        const bool records = connection_.changeRecord() != nullptr;
        if (wantsRecord(options_, records)) {
            changeRecordOf(connection_).startRecord();
            capturing_ = true;
            recordStart_ = report_.statementCount();
        } else if (options_.transaction == TransactionMode::DryRun) {
            // A dry run is for seeing the rows; say why there are none.
            report_.addWarning("the changed rows are not listed: this connection keeps no record of them");
        }
        if (interruptedBy_ == 0) {
            execEditDb(&connection_, options_.text.c_str(), options_.value);
            correctionRan = true;
        }
    } catch (const dataaccess::ConnectionStringError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (options_.transaction == TransactionMode::None) stopCancelling();
    takeRecord();
    const bool tooLate = correctionRan && options_.transaction == TransactionMode::None;
    if (interruptedBy_ != 0 && !tooLate) return stopped(RunStop::Interrupted, failure);
    if (isRefusal(failure)) return stopped(RunStop::Refused, failure);
    if (failure) return stopped(RunStop::Failed, failure);
    return succeeded();
}

// Asked before the backup and the begin, so that a refusal leaves nothing
// behind. A dry run, and a run that writes an undo file (which it refuses,
// rolling back, when the record cannot be complete), refuse the statements
// that name a table their rollback would not reach; any other run meant to
// be committed keeps them, and the tables they named are what the outcome
// names should it roll back.
void CorrectionRun::checkRollback() {
    const bool refuseTables = options_.transaction == TransactionMode::DryRun || !options_.undoFile.empty();
    rollbackCheck_.emplace(connection_, rollbackPurpose(options_), refuseTables);
}

// SQLite undoes the statement that a process left unfinished, from its
// journal; a server that lost its client may still finish it and commit.
void CorrectionRun::startWithoutTransaction() {
    emergency_.setDatabaseNote(std::string("there is no transaction: each statement that finished stays applied, and ") +
                               (options_.connectsToSqlite() ? "the one running is undone by the database"
                                                            : "the server may still apply the one running"));
}

void CorrectionRun::beginTransaction() {
    hostStep("(begin transaction)", [this] { connection_.BeginTrans(); });
    emergency_.setDatabaseNote(openTransactionNote(options_));
}

// The record is taken before the transaction ends: a rollback leaves none.
// Without it the run goes on; only an undo file needs it, and says so.
void CorrectionRun::takeRecord() {
    if (!capturing_) return;
    try {
        dataaccess::ChangeSet record;
        hostStep("(record changed rows)", [&] { record = changeRecordOf(connection_).takeRecord(); });
        // The rows move to the report, and the record's own reads are
        // listed among the statements; the record and its tables stay for
        // the undo file. Rows hold values, not the connection string's
        // secrets, so they are shown as read.
        report_.addRecordReads(record.reads, recordStart_);
        report_.setRows("rows changed", rowsToShow(std::move(record.rows), record.unrecorded));
        record_ = std::move(record);
    } catch (const std::exception& error) {
        // Said here and now; whatever fails the run next names its own step.
        failedHostStep_.clear();
        std::cerr << "editdb-host: the changed rows could not be recorded: " << filter_(std::string_view(error.what()))
                  << '\n';
    }
}

int CorrectionRun::succeeded() {
    switch (options_.transaction) {
    case TransactionMode::Transaction:
        return commit();
    case TransactionMode::DryRun:
        return endDryRun();
    case TransactionMode::None:
        break;
    }
    return conclude(factsAt(RunStop::Finished));
}

// The way back is on the disk before the commit; without it, nothing is
// committed.
int CorrectionRun::commit() {
    if (!options_.undoFile.empty() && !writeUndo()) {
        RunFacts facts = factsAt(RunStop::NoUndoFile);
        facts.message = undoRefusal_;
        return conclude(facts);
    }
    if (lastChanceToInterrupt()) return stopped(RunStop::Interrupted, nullptr);
    // Left at once from here on, the database holds the whole run or none
    // of it, and the undo file says how to take back the whole.
    emergency_.forget(options_.undoFile);
    emergency_.setDatabaseNote(
        std::string("the commit was under way: the database holds all of the run or none of it") +
        (undoWritten_ ? "; the undo file is kept (should the run not be in the database, a revert with it "
                        "meets conflicts and changes nothing)"
                      : ""));
    try {
        hostStep("(commit)", [this] { connection_.CommitTrans(); });
    } catch (...) {
        return stopped(RunStop::CommitFailed, std::current_exception());
    }
    return conclude(factsAt(RunStop::Finished));
}

// A dry run ends with the host's rollback, whatever happened: a failed one
// may have left the statements' changes committed.
int CorrectionRun::endDryRun() {
    if (lastChanceToInterrupt()) return stopped(RunStop::Interrupted, nullptr);
    RunFacts facts = factsAt(RunStop::Finished);
    facts.rollback = rollBack(facts.rollbackMessage);
    return conclude(facts);
}

}  // namespace editdb::host
