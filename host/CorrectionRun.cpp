#include "CorrectionRun.h"

#include "ExitStatus.h"
#include "JsonReport.h"
#include "RequiredCapabilities.h"
#include "RollbackRefusal.h"
#include "RowCounts.h"
#include "UtcTime.h"
#include "platform/File.h"

#include <editdb/dataaccess/ConnectionStringError.h>
#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/ParsedConnectionString.h>
#include <editdb/dataaccess/SqliteChangesetFormat.h>
#include <editdb/dataaccess/Utf16.h>

#include <chrono>
#include <filesystem>
#include <iostream>

namespace editdb::host {
namespace {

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

// Whether `failure` says the connection to the server broke under the call.
bool isConnectionLost(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const dataaccess::DatabaseError& error) {
        return error.connectionLost();
    } catch (...) {
        return false;
    }
}

// Said whenever a connection broke inside the host's transaction: the server
// ends the session when it notices, and a session's end rolls back.
constexpr const char* kServerRollsBack =
    "the server rolls back the transaction when it notices; the database will hold nothing of this run";

std::vector<Report::Field> headerOf(const HostOptions& options, const OutputFilter& filter) {
    const bool reverting = !options.revertFile.empty();
    std::vector<Report::Field> header{{reverting ? "undo file" : "plug-in",
                                       reverting ? options.revertFile : options.pluginPath},
                                      {"connection", filter.connection()},
                                      {"mode", modeText(options.transaction)}};
    if (!options.backupFile.empty()) header.emplace_back("backup", options.backupFile);
    if (!options.undoFile.empty()) header.emplace_back("undo file", options.undoFile);
    return header;
}

// The rows are recorded where they are asked for, and in a dry run, which
// is for seeing them, wherever the open connection can record them.
bool wantsRecord(const HostOptions& options, dataaccess::DbConnection& connection) {
    return options.listRows || !options.undoFile.empty() ||
           (options.transaction == TransactionMode::DryRun && connection.changeRecord() != nullptr);
}

// The rows of a record, and the tables it could not hold, for the report
// alone: what is applied or written stays with the record.
dataaccess::ChangeSet rowsToShow(std::vector<dataaccess::ChangedRow> rows,
                                 std::vector<dataaccess::UnrecordedTable> unrecorded = {}) {
    dataaccess::ChangeSet shown;
    shown.rows = std::move(rows);
    shown.unrecorded = std::move(unrecorded);
    return shown;
}

// The database's path, where it is a file: what an undo file says it came
// from, and what a revert checks it against.
std::string databasePath(const HostOptions& options) {
    return dataaccess::ParsedConnectionString(options.connectionString).attribute("Database").value_or(std::string());
}

// What the database holds should the host leave at once while its
// transaction is open.
const char* openTransactionNote(const HostOptions& options) {
    return options.connectsToSqlite()
               ? "the transaction is left open: SQLite rolls it back from its journal the next time the database is "
                 "opened, so it will hold nothing of this run"
               : "the transaction is left open: the server rolls it back when the connection drops, so the database "
                 "will hold nothing of this run";
}

// What relies on the host's rollback, as a refusal names it.
std::string rollbackPurpose(const HostOptions& options) {
    if (options.transaction == TransactionMode::DryRun) return "a dry run";
    if (!options.revertFile.empty()) return "a revert";
    return "a run in one transaction";
}

bool isRefusal(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RollbackRefusal&) {
        return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

CorrectionRun::CorrectionRun(const HostOptions& options, const OutputFilter& filter, InterruptWatcher& interrupts,
                             EmergencyExit& emergency)
    : options_(options),
      filter_(filter),
      interrupts_(interrupts),
      emergency_(emergency),
      connection_(options.connectionString),
      report_(headerOf(options, filter)),
      progress_(!options.quiet),
      timeLimit_([this](int signalNumber) {
          emergency_.abandon(signalName(signalNumber), interruptedStatus(signalNumber),
                             CancelTimeLimit::kLimit.count());
      }) {
    connection_.OnWillExecute([this](std::u16string_view text) { onWillExecute(text); });
    connection_.OnExecuteComplete([this](const dataaccess::ExecuteCompletion& c) { onExecuteComplete(c); });
    interrupts_.arm([this](int signalNumber) { onSignal(signalNumber); });
}

CorrectionRun::~CorrectionRun() { interrupts_.disarm(); }

int CorrectionRun::run(ExecEditDbFunction execEditDb) { return finish(runSteps(execEditDb)); }

int CorrectionRun::run(const UndoFile& undo) { return finish(revert(undo)); }

int CorrectionRun::finish(int status) {
    connection_.Close();
    timeLimit_.ended();
    emergency_.setDatabaseNote("the run had ended: " + escapeControls(report_.outcome()));
    if (options_.json) printJson(std::cout, report_, status);
    else if (!options_.quiet) report_.print(std::cout);
    return status;
}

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
        if (wantsRecord(options_, connection_)) {
            changeRecordOf(connection_).startRecord();
            capturing_ = true;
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
    if (interruptedBy_ != 0 && !tooLate) return interrupted(failure);
    if (isRefusal(failure)) return refused(failure);
    if (failure) return failed(failure);
    return succeeded();
}

// The undo file's changes go in as one transaction, committed only when
// every row is as the correction left it: a row changed since, or gone,
// is a conflict, and one conflict rolls back all. A signal stops it as it
// stops a correction.
int CorrectionRun::revert(const UndoFile& undo) {
    dataaccess::AppliedChanges applied;
    try {
        connection_.Open();  // a connection string it cannot use is a usage error, said alone
        requireCapabilities(options_, connection_);
        checkRollback();
        noteOrigin(undo);
        if (!options_.backupFile.empty()) backUp();
        beginTransaction();
        hostStep("(apply undo file)",
                 [&] { applied = changeRecordOf(connection_).applyRecord(recordOf(undo), columnMatchOf(undo)); });
    } catch (const dataaccess::ConnectionStringError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (lastChanceToInterrupt()) return interrupted(failure);
        return isRefusal(failure) ? refused(failure) : failed(failure);
    }
    restoredRows_ = static_cast<std::int64_t>(applied.rows.size());
    const bool conflicts = !applied.conflicts.empty();
    report_.setRows(conflicts || options_.transaction == TransactionMode::DryRun ? "rows to restore" : "rows restored",
                    rowsToShow(std::move(applied.rows)));
    if (conflicts) {
        if (lastChanceToInterrupt()) return interrupted(nullptr);
        const std::size_t count = applied.conflicts.size();
        report_.setConflicts(std::move(applied.conflicts));
        std::string outcome = "not reverted: " + std::to_string(count) +
                              (count == 1 ? " change conflicts with the database as it is now"
                                          : " changes conflict with the database as it is now") +
                              " (see conflicts); ";
        std::cerr << "editdb-host: " << outcome.substr(0, outcome.size() - 2) << '\n';
        const bool rolledBack = rollBackAfterFailure(outcome);
        report_.setOutcome(outcome);
        return rolledBack ? CorrectionFailed : PartlyApplied;
    }
    return succeeded();
}

// Where the undo file came from goes into the report, with a warning where
// it cannot be trusted as far as the current format can: a file of format
// 1, or one written from another database file (the conflict check then
// decides whether its rows fit).
void CorrectionRun::noteOrigin(const UndoFile& undo) {
    report_.addField("origin", describeOrigin(undo));
    std::vector<std::string> warnings;
    if (!undo.origin) {
        warnings.push_back("an undo file of format " + std::to_string(undo.format) +
                           " has no checksum and no column names: a file cut at the end of a row, or a table whose "
                           "columns were reordered since, cannot be told; its columns are matched by position");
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

// Asked before the backup and the begin, so that a refusal leaves nothing
// behind. Only a dry run refuses the statements that name a table its
// rollback would not reach: a run meant to be committed keeps them, and
// the tables they named are what the outcome names should it roll back.
void CorrectionRun::checkRollback() {
    rollbackCheck_.emplace(connection_, rollbackPurpose(options_), options_.transaction == TransactionMode::DryRun);
}

// SQLite undoes the statement that a process left unfinished, from its
// journal; a server that lost its client may still finish it and commit.
void CorrectionRun::startWithoutTransaction() {
    emergency_.setDatabaseNote(std::string("there is no transaction: each statement that finished stays applied, and ") +
                               (options_.connectsToSqlite() ? "the one running is undone by the database"
                                                            : "the server may still apply the one running"));
}

// A refusal before the transaction began has nothing to undo; a refused
// statement was not sent, and what ran before it is rolled back. Exit
// status 2 where the database is as it was, as for any run refused.
int CorrectionRun::refused(const std::exception_ptr& refusal) {
    const std::string reason = describe(refusal);
    const bool began = connection_.InTransaction() || report_.statementCount() > 0;
    std::string outcome =
        (began ? "refused at statement " + std::to_string(report_.statementCount() + 1) : std::string("not run")) +
        ": " + reason + "; ";
    const int status = settle(outcome);
    report_.setOutcome(outcome);
    return status == CorrectionFailed ? UsageOrLoadError : status;
}

std::optional<std::string> CorrectionRun::whatStayed() {
    std::optional<std::string> stayed = rollbackCheck_ ? rollbackCheck_->whatStayed() : std::nullopt;
    if (stayed) {
        changesStayed_ = true;
        std::cerr << "editdb-host: rolled back, but " << filter_(std::string_view(*stayed)) << '\n';
    }
    return stayed;
}

void CorrectionRun::beginTransaction() {
    hostStep("(begin transaction)", [this] { connection_.BeginTrans(); });
    emergency_.setDatabaseNote(openTransactionNote(options_));
}

bool CorrectionRun::lastChanceToInterrupt() {
    stopCancelling();
    return interruptedBy_ != 0;
}

// Runs on the signal watcher's thread, which must be free to see the next
// signal: SQLCancel may wait on the server, and so the cancel runs apart.
void CorrectionRun::onSignal(int signalNumber) {
    interruptedBy_ = signalNumber;
    progress_.silence();
    timeLimit_.start(signalNumber, [this] { connection_.Cancel(); });
}

// A commit, or the rollback of a dry run, is not cancelled, but a database
// that does not answer it must not hold the host for ever either.
void CorrectionRun::stopCancelling() {
    interrupts_.arm([this](int signalNumber) { timeLimit_.start(signalNumber, nullptr); });
}

// The backup's file is created here, readable by its owner alone, before
// the database is copied into it; one that fails is removed, as this run
// created it, and so is a partial one should the host leave at once.
void CorrectionRun::backUp() {
    const std::string& path = options_.backupFile;
    hostStep("(backup to " + path + ")", [&] {
        if (const std::string error = platform::createNewFile(path); !error.empty())
            throw std::runtime_error("cannot create the backup file '" + path + "': " + error);
        emergency_.removeIfLeaving(path, "backup");
        try {
            backupOf(connection_).backupTo(path);
            if (const std::string error = platform::flushToDisk(path); !error.empty())
                throw std::runtime_error("cannot write the backup file '" + path + "' to the disk: " + error);
        } catch (...) {
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::u8path(path), ignored);
            emergency_.forget(path);
            throw;
        }
        emergency_.forget(path);
    });
}

// The record is taken before the transaction ends: a rollback leaves none.
// Without it the run goes on; only an undo file needs it, and says so.
void CorrectionRun::takeRecord() {
    if (!capturing_) return;
    try {
        dataaccess::ChangeSet record;
        hostStep("(record changed rows)", [&] { record = changeRecordOf(connection_).takeRecord(); });
        // Only SQLite records rows, and its connection strings hold no
        // password to hide from them. The rows move to the report; the
        // record and its tables stay for the undo file.
        report_.setRows("rows changed", rowsToShow(std::move(record.rows), record.unrecorded));
        record_ = std::move(record);
    } catch (const std::exception& error) {
        // Said here and now; whatever fails the run next names its own step.
        failedHostStep_.clear();
        std::cerr << "editdb-host: the changed rows could not be recorded: " << filter_(std::string_view(error.what()))
                  << '\n';
    }
}

// Names the failing statement in the outcome, and says plainly what the
// failure left in the database.
int CorrectionRun::failed(const std::exception_ptr& failure) {
    const std::string message = describe(failure);
    if (const auto statement = report_.failedStatement(); statement && isConnectionLost(failure))
        return lostDuringStatement(*statement);
    std::string outcome = "failed " + stoppingPoint() + ": " + message + "; ";
    const int status = settle(outcome);
    report_.setOutcome(outcome);
    return status;
}

// The cancelled statement's error goes to standard error as any other; the
// outcome names the signal and what the database holds, and so which of
// the statuses 1 and 3 the interrupt amounts to.
int CorrectionRun::interrupted(const std::exception_ptr& failure) {
    progress_.clearLine();  // the terminal's echo of ^C
    if (failure) describe(failure);
    const int signalNumber = interruptedBy_;
    std::string outcome = std::string("interrupted by ") + signalName(signalNumber) + " " + stoppingPoint() + ": ";
    if (undoWritten_) outcome += removeUndoFile();
    const int status = settle(outcome);
    outcome += " (counts as exit status " + std::to_string(status) + ")";
    report_.setOutcome(outcome);
    return interruptedStatus(signalNumber);
}

// The connection broke while statement `number` ran, so whether the server
// ran it is not known here. Inside the host's transaction the server rolls
// it all back, save in a table whose engine has no transactions; no
// rollback is tried on a connection that cannot carry one.
int CorrectionRun::lostDuringStatement(std::size_t number) {
    std::string outcome = "the connection was lost during statement " + std::to_string(number) + ": ";
    if (connection_.InTransaction()) {
        const std::string beyondRollback = rollbackCheck_ ? rollbackCheck_->tablesNamed() : std::string();
        if (beyondRollback.empty()) {
            report_.setOutcome(outcome + kServerRollsBack);
            return CorrectionFailed;
        }
        report_.setOutcome(outcome + "the server rolls back the transaction when it notices, except in " +
                           beyondRollback + ", which cannot roll back: what the run did there stays; check the rows");
        return PartlyApplied;
    }
    outcome += "the server may have applied it";
    if (number > 1)
        outcome += ", and the statements before it stay applied (" + changedText() + ")";
    report_.setOutcome(outcome + "; check the rows");
    return PartlyApplied;
}

// A statement that stopped part-way outside a transaction is undone whole
// by an engine with transactions; one without keeps the rows it had done.
std::string CorrectionRun::partlyApplied() const {
    const auto number = report_.failedStatement();
    if (!number || !rollbackCheck_ || !rollbackCheck_->lastStatementNamedOne()) return {};
    return "statement " + std::to_string(*number) + " may have changed some of its rows before it stopped: " +
           rollbackCheck_->tablesNamedLast() + " cannot undo part of a statement";
}

std::string CorrectionRun::stoppingPoint() const {
    if (const auto number = report_.failedStatement()) return "at statement " + std::to_string(*number);
    if (const std::size_t count = report_.statementCount()) return "after statement " + std::to_string(count);
    return "before any statement";
}

int CorrectionRun::settle(std::string& outcome) {
    const bool anyApplied = report_.statementCount() > (report_.failedStatement() ? 1u : 0u);
    if (connection_.InTransaction()) {
        // A statement of a table without transactions may have changed rows
        // before it failed: only the database's word after the rollback
        // tells, whatever ran before.
        const bool rolledBack = rollBackAfterFailure(outcome);
        return rolledBack || (!anyApplied && !changesStayed_) ? CorrectionFailed : PartlyApplied;
    }
    const std::string partly = partlyApplied();
    if (options_.transaction != TransactionMode::None && anyApplied) {
        outcome += "the transaction ended without the host's rollback; the database may hold the statements before it";
    } else if (anyApplied) {
        outcome += "not rolled back: the statements before it stay applied (" + changedText() + ")" +
                   (partly.empty() ? "" : "; " + partly + "; check the rows");
    } else if (!partly.empty()) {
        outcome += partly + "; check the rows";
    } else {
        outcome += "nothing was changed";
        return CorrectionFailed;
    }
    return PartlyApplied;
}

int CorrectionRun::succeeded() {
    const bool reverting = !options_.revertFile.empty();
    const std::string rows = reverting ? rowsText(restoredRows_) : rowsText(report_.rowsChanged());
    const std::string verb = reverting ? "restored" : "changed";
    const std::string applied = reverting ? rows + " " + verb : changedText();
    const std::string counts = matchedAndChanged();
    const std::string wouldHave = counts.empty() ? "would have " + verb + " " + rows : counts;
    try {
        switch (options_.transaction) {
        case TransactionMode::None:
            report_.setOutcome("applied: " + applied);
            return Applied;
        case TransactionMode::Transaction:
            if (!options_.undoFile.empty() && !writeUndo()) return refusedWithoutUndo();
            if (lastChanceToInterrupt()) return interrupted(nullptr);
            // Left at once from here on, the database holds the whole run or
            // none of it, and the undo file says how to take back the whole.
            emergency_.forget(options_.undoFile);
            emergency_.setDatabaseNote(
                std::string("the commit was under way: the database holds all of the run or none of it") +
                (undoWritten_ ? "; the undo file is kept (should the run not be in the database, a revert with it "
                                "meets conflicts and changes nothing)"
                              : ""));
            hostStep("(commit)", [this] { connection_.CommitTrans(); });
            report_.setOutcome((reverting ? "reverted and committed: " : "applied and committed: ") + applied +
                               (undoWritten_ ? "; the undo file " + options_.undoFile + " undoes it" : ""));
            return Applied;
        case TransactionMode::DryRun:
            if (lastChanceToInterrupt()) return interrupted(nullptr);
            hostStep("(rollback)", [this] { connection_.RollbackTrans(); });
            if (const std::optional<std::string> stayed = whatStayed()) {
                report_.setOutcome("dry run, rolled back, but " + *stayed + " (" + (counts.empty() ? "it " : "") +
                                   wouldHave + ")");
                return PartlyApplied;
            }
            report_.setOutcome("dry run, rolled back: " + wouldHave + "; the database is unchanged");
            return Applied;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::string message = describe(failure);
        if (isConnectionLost(failure)) return lostDuringEnd();
        if (options_.transaction == TransactionMode::DryRun) {
            report_.setOutcome("dry run: the rollback failed: " + message +
                               "; the statements' changes may have been committed");
            return PartlyApplied;
        }
        std::string outcome = "the commit failed: " + message + "; ";
        if (undoWritten_) outcome += removeUndoFile();
        bool rolledBack = false;
        if (connection_.InTransaction()) {
            rolledBack = rollBackAfterFailure(outcome);
        } else {
            // The plug-in ended the host's transaction itself, which may
            // have committed its statements.
            outcome += "the transaction ended without the host's commit; the database may hold the statements";
        }
        report_.setOutcome(outcome);
        return rolledBack ? CorrectionFailed : PartlyApplied;
    }
    return CorrectionFailed;
}

// The connection broke while the host ended its transaction. A commit may
// have reached the server before the connection went, so the undo file,
// already complete, is kept; a dry run's rollback needs no answer, as the
// server rolls back anyway.
int CorrectionRun::lostDuringEnd() {
    if (options_.transaction == TransactionMode::DryRun) {
        report_.setOutcome(std::string("dry run: the connection was lost during the rollback: ") + kServerRollsBack);
        return CorrectionFailed;
    }
    report_.setOutcome("the connection was lost during the commit: the server may have committed the run or not; "
                       "check the rows" +
                       (undoWritten_ ? "; the undo file " + options_.undoFile + " undoes it, should it be there" : ""));
    return PartlyApplied;
}

// "4 rows matched, 3 changed" where a complete record of the rows tells
// another number than the statements' own counts added up; else empty.
std::string CorrectionRun::matchedAndChanged() const {
    const std::optional<std::size_t> recorded =
        record_ && record_->complete() ? std::optional<std::size_t>(report_.changes().rows.size()) : std::nullopt;
    return matchedVersusChanged(report_.rowsChanged(), recorded);
}

// "4 rows changed", or both counts where they differ.
std::string CorrectionRun::changedText() const {
    const std::string counts = matchedAndChanged();
    return counts.empty() ? rowsText(report_.rowsChanged()) + " changed" : counts;
}

// The way back is written, and on the disk, before the commit. Without a
// complete record there is none: a changed table without a primary key,
// say, whose rows SQLite cannot record.
bool CorrectionRun::writeUndo() {
    if (!record_) {
        undoRefusal_ = "the changed rows could not be recorded";
    } else if (record_->kind != dataaccess::ChangeRecordKind::SqliteChangeset) {
        undoRefusal_ = std::string("an undo file holds an SQLite changeset, and this connection's record is of kind ") +
                       dataaccess::describe(record_->kind);
    } else if (!record_->complete()) {
        const dataaccess::UnrecordedTable& table = record_->unrecorded.front();
        undoRefusal_ = "the rows of " + table.table + " cannot be recorded, as " + table.reason;
    } else {
        const std::string& path = options_.undoFile;
        const std::string database = databasePath(options_);
        const UndoOrigin origin{"editdb-host", EDITDB_VERSION, utcTimestamp(std::chrono::system_clock::now()), database,
                                platform::fileIdentity(database)};
        try {
            hostStep("(write undo file)", [&] {
                writeUndoFile(path, origin, record_->tables, dataaccess::invertChangeset(record_->payload),
                              [&] { emergency_.removeIfLeaving(path, "undo file"); });
            });
            undoWritten_ = true;
            return true;
        } catch (const std::exception& error) {
            emergency_.forget(path);
            undoRefusal_ = filter_.hide(std::string_view(error.what()));
        }
    }
    std::cerr << "editdb-host: no undo file: " << escapeControls(undoRefusal_) << '\n';
    return false;
}

int CorrectionRun::refusedWithoutUndo() {
    std::string outcome = "not applied, as no undo file could be written (" + undoRefusal_ + "); ";
    const bool rolledBack = rollBackAfterFailure(outcome);
    report_.setOutcome(outcome);
    return rolledBack ? CorrectionFailed : PartlyApplied;
}

// An undo file for a correction that was not committed would only mislead.
std::string CorrectionRun::removeUndoFile() {
    std::error_code error;
    std::filesystem::remove(std::filesystem::u8path(options_.undoFile), error);
    emergency_.forget(options_.undoFile);
    undoWritten_ = false;
    return error ? "the undo file " + options_.undoFile + " could not be removed: " + error.message() + "; "
                 : "the undo file was removed; ";
}

// Runs one of the host's own steps (begin, commit, backup...) under the
// same trace, progress line and report as the plug-in's statements.
void CorrectionRun::hostStep(const std::string& name, const std::function<void()>& step) {
    failedHostStep_.clear();
    const std::string shown = escapeControls(name);
    if (options_.trace) std::cerr << "trace: " << shown << '\n';
    progress_.start(shown);
    const auto started = std::chrono::steady_clock::now();
    const auto record = [&](bool failedStep) {
        progress_.stop();
        report_.add(ReportLine::hostStep(name, std::chrono::steady_clock::now() - started, failedStep));
    };
    try {
        step();
    } catch (...) {
        record(true);
        failedHostStep_ = shown;
        throw;
    }
    record(false);
}

bool CorrectionRun::rollBackAfterFailure(std::string& outcome) {
    try {
        hostStep("(rollback)", [this] { connection_.RollbackTrans(); });
    } catch (...) {
        // A rollback that the connection's loss stopped happens on the server.
        const std::exception_ptr failure = std::current_exception();
        const std::string message = describe(failure);
        if (isConnectionLost(failure)) {
            outcome += std::string("the connection was lost during the rollback: ") + kServerRollsBack;
            return true;
        }
        outcome += "the rollback failed as well: " + message;
        return false;
    }
    if (const std::optional<std::string> stayed = whatStayed()) {
        outcome += "rolled back, but " + *stayed;
        return false;
    }
    outcome += "rolled back, the database is unchanged";
    return true;
}

void CorrectionRun::onWillExecute(std::u16string_view commandText) {
    // Should the host leave at once, the server's rollback does not reach
    // these tables either.
    if (rollbackCheck_ && rollbackCheck_->beforeStatement(commandText) && connection_.InTransaction())
        emergency_.setDatabaseNote(std::string(openTransactionNote(options_)) + ", except for " +
                                   escapeControls(rollbackCheck_->tablesNamed()) +
                                   ": what the run did to a table without transactions stays");
    const std::string text = escapeControls(dataaccess::toUtf8(commandText));
    if (options_.trace) std::cerr << "trace: " << text << '\n';
    progress_.start(text);
}

void CorrectionRun::onExecuteComplete(const dataaccess::ExecuteCompletion& completion) {
    progress_.stop();
    report_.add(ReportLine::statement(dataaccess::toUtf8(completion.commandText), completion));
}

// Puts the failure on standard error, escaped, and returns its message for
// the outcome, secrets hidden but not escaped: each report escapes as it
// writes.
// The database's own message goes out as it came, on a line of its own; the
// statement it refused follows, so the user knows which step failed.
std::string CorrectionRun::describe(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const dataaccess::DatabaseError& error) {
        const std::string message = filter_.hide(std::string_view(error.what()));
        std::cerr << escapeControls(message) << '\n';
        // The host's own steps by the names the report gives them; a
        // statement as received, its leading space standing for the separator.
        const std::string statement = !failedHostStep_.empty() ? failedHostStep_ : escapeControls(error.statement());
        if (!statement.empty()) std::cerr << "statement:" << (statement[0] == ' ' ? "" : " ") << statement << '\n';
        return message;
    } catch (const std::exception& error) {
        const std::string message = filter_.hide(std::string_view(error.what()));
        std::cerr << "editdb-host: " << escapeControls(message) << '\n';
        return message;
    } catch (...) {
        std::cerr << "editdb-host: the plug-in failed with an exception of unknown type\n";
        return "an exception of unknown type";
    }
}

}  // namespace editdb::host
