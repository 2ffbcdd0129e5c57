#pragma once

#include "CancelTimeLimit.h"
#include "EmergencyExit.h"
#include "HostOptions.h"
#include "InterruptWatcher.h"
#include "OutputFilter.h"
#include "ProgressLine.h"
#include "Report.h"
#include "RollbackCheck.h"
#include "RunFacts.h"
#include "UndoFile.h"

#include <editdb.h>

#include <editdb/dataaccess/DbConnection.h>
#include <editdb/dataaccess/OdbcRecordFormat.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace editdb::host {

// One run of a plug-in's correction, or of an undo file, on a connection
// that the host owns: the transaction around it if one is asked for, the
// backup and the undo file, the trace, the progress line, the cancel on a
// signal, and the report that ends the run. What happened is gathered as
// RunFacts, from which decideOutcome() (Outcome.h) decides the outcome and
// the exit status; its work is spread over CorrectionRun*.cpp by job.
class CorrectionRun {
public:
    // From here until the host commits or rolls back its transaction, a
    // signal that `interrupts` catches cancels the connection's statements;
    // from the first signal on, until the connection is closed, the database
    // has CancelTimeLimit::kLimit to answer, or the host leaves without it.
    // `emergency` is kept up to date with what the database would hold, and
    // which files would be left half written, should a second signal end
    // the program at once.
    CorrectionRun(const HostOptions& options, const OutputFilter& filter, InterruptWatcher& interrupts,
                  EmergencyExit& emergency);
    ~CorrectionRun();

    CorrectionRun(const CorrectionRun&) = delete;
    CorrectionRun& operator=(const CorrectionRun&) = delete;

    // Opens the connection, calls `execEditDb` on it, ends the transaction,
    // closes the connection and prints the report. Returns the exit status.
    // Throws dataaccess::ConnectionStringError, before anything is sent, for
    // a connection string that no provider can use, and UsageError for an
    // option that the open connection's provider does not serve.
    int run(ExecEditDbFunction execEditDb);
    // Applies the undo file `undo` in its place, then the same.
    int run(const UndoFile& undo);

private:
    // Closes the connection and prints the report; returns `status`.
    int finish(int status);

    // Running the plug-in's statements and the host's transaction
    // (CorrectionRunSteps.cpp).
    int runSteps(ExecEditDbFunction execEditDb);
    // Before a run that relies on a rollback: asks the connection, now
    // open, whether its rollback can be trusted; throws RollbackRefusal
    // where it cannot.
    void checkRollback();
    void startWithoutTransaction();
    void beginTransaction();
    void takeRecord();
    // The work ran to its end: ends the host's transaction as the mode
    // asks, and returns the exit status.
    int succeeded();
    int commit();
    int endDryRun();

    // The revert (CorrectionRunRevert.cpp).
    int revert(const UndoFile& undo);
    void requireKindOf(const UndoFile& undo);
    dataaccess::OdbcRecordOrigin serverOrigin();
    void noteOrigin(const UndoFile& undo);

    // The files a run writes (CorrectionRunFiles.cpp).
    void backUp();
    // Writes the undo file; false, with undoRefusal_ set, where it cannot.
    bool writeUndo();
    std::pair<UndoOrigin, std::string> undoOfRecord() const;
    // Removes the undo file written; returns why it could not, or nothing.
    std::string removeUndoFile();

    // Ending the run and deciding its outcome (CorrectionRunEnd.cpp).
    // The run stopped as `stop` says, by `failure` if one is given: says
    // the failure on standard error, undoes what it must, and returns the
    // exit status.
    int stopped(RunStop stop, const std::exception_ptr& failure);
    // What the run knows of itself now, for the outcome.
    RunFacts factsAt(RunStop stop) const;
    // Removes the undo file and rolls back where `facts` call for it, then
    // decides the outcome, puts it into the report and returns the status.
    int conclude(RunFacts facts);
    // Rolls back the host's transaction and answers how that went, with
    // why it failed or what stayed in `message`.
    RollbackResult rollBack(std::string& message);
    // After the host's rollback: whether the database says a change stayed.
    std::optional<std::string> whatStayed();

    // Signals (CorrectionRun.cpp).
    // Stops the signals' cancel before the host ends its transaction; a
    // signal that came first still counts. Answers whether one did.
    bool lastChanceToInterrupt();
    // From now on a signal no longer cancels; it only gives the run the
    // time limit to end its work with the database.
    void stopCancelling();
    // The first signal's handler: cancels on a thread of its own, and
    // starts the time limit.
    void onSignal(int signalNumber);

    // Runs one of the host's own steps as a line of the report.
    void hostStep(const std::string& name, const std::function<void()>& step);
    void onWillExecute(std::u16string_view commandText);
    void onExecuteComplete(const dataaccess::ExecuteCompletion& completion);
    std::string describe(const std::exception_ptr& failure) const;

    const HostOptions& options_;
    const OutputFilter& filter_;
    InterruptWatcher& interrupts_;
    EmergencyExit& emergency_;
    dataaccess::DbConnection connection_;
    std::atomic<int> interruptedBy_{0};  // the signal that cancelled the connection, 0 if none
    Report report_;
    ProgressLine progress_;
    std::string failedHostStep_;  // the host's own step that failed last, if one did
    bool capturing_ = false;
    std::size_t recordStart_ = 0;  // the statements in the report when the record started
    std::optional<dataaccess::ChangeSet> record_;  // once taken: its changeset, and what it could not record
    bool undoWritten_ = false;
    std::int64_t restoredRows_ = 0;
    std::string undoRefusal_;
    std::optional<RollbackCheck> rollbackCheck_;  // where the run relies on a rollback
    // After connection_: gone first, while the connection that its cancel
    // may still be inside lives.
    CancelTimeLimit timeLimit_;
};

}  // namespace editdb::host
