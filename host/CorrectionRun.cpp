#include "CorrectionRun.h"

#include "ExitStatus.h"
#include "JsonReport.h"
#include "RunPlan.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/Utf16.h>

#include <chrono>
#include <iostream>

namespace editdb::host {

CorrectionRun::CorrectionRun(const HostOptions& options, const OutputFilter& filter, InterruptWatcher& interrupts,
                             EmergencyExit& emergency)
    : options_(options),
      filter_(filter),
      interrupts_(interrupts),
      emergency_(emergency),
      connection_(options.connectionString),
      report_(reportHeader(options, filter)),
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
