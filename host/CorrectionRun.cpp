#include "CorrectionRun.h"

#include "ExitStatus.h"

#include <dataaccess/ConnectionStringError.h>
#include <dataaccess/DatabaseError.h>

#include <chrono>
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

std::string rowsText(std::int64_t rows) { return std::to_string(rows) + (rows == 1 ? " row" : " rows"); }

}  // namespace

CorrectionRun::CorrectionRun(const HostOptions& options, const OutputFilter& filter, InterruptWatcher& interrupts)
    : options_(options),
      filter_(filter),
      interrupts_(interrupts),
      connection_(options.connectionString),
      report_(filter(options.pluginPath), filter(options.connectionString),
              modeText(options.transaction)),
      progress_(!options.quiet) {
    connection_.OnWillExecute([this](std::u16string_view text) { onWillExecute(text); });
    connection_.OnExecuteComplete([this](const dataaccess::ExecuteCompletion& c) { onExecuteComplete(c); });
    interrupts_.arm([this](int signalNumber) {
        interruptedBy_ = signalNumber;
        connection_.Cancel();
    });
}

CorrectionRun::~CorrectionRun() { interrupts_.disarm(); }

int CorrectionRun::run(ExecEditDbFunction execEditDb) {
    const int status = runSteps(execEditDb);
    connection_.Close();
    if (!options_.quiet) report_.print(std::cout);
    return status;
}

// A database that cannot be opened, or a transaction that cannot begin,
// fails the run before the plug-in is called: nothing was sent. Once the
// plug-in has returned, the host's own closing steps (commit, rollback) run
// beyond the reach of a signal: a second Ctrl-C cannot cut a rollback short.
int CorrectionRun::runSteps(ExecEditDbFunction execEditDb) {
    std::exception_ptr failure;
    bool correctionRan = false;
    try {
        connection_.Open();
        if (options_.transaction != TransactionMode::None)
            transactionStep("(begin transaction)", &dataaccess::DbConnection::BeginTrans);
        if (interruptedBy_ == 0) {
            execEditDb(&connection_, options_.text.c_str(), options_.value);
            correctionRan = true;
        }
    } catch (const dataaccess::ConnectionStringError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    interrupts_.disarm();
    // A signal after the plug-in's last statement stops nothing, unless a
    // transaction is left to roll back instead of committing it.
    const bool tooLate = correctionRan && options_.transaction == TransactionMode::None;
    if (interruptedBy_ != 0 && !tooLate) return interrupted(failure);
    if (failure) return failed(failure);
    return succeeded();
}

// Names the failing statement in the outcome, and says plainly what the
// failure left in the database.
int CorrectionRun::failed(const std::exception_ptr& failure) {
    std::string outcome = "failed " + stoppingPoint() + ": " + describe(failure) + "; ";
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
    const int status = settle(outcome);
    outcome += " (counts as exit status " + std::to_string(status) + ")";
    report_.setOutcome(outcome);
    return interruptedStatus(signalNumber);
}

std::string CorrectionRun::stoppingPoint() const {
    if (const auto number = report_.failedStatement()) return "at statement " + std::to_string(*number);
    if (const std::size_t count = report_.statementCount()) return "after statement " + std::to_string(count);
    return "before any statement";
}

int CorrectionRun::settle(std::string& outcome) {
    const bool anyApplied = report_.statementCount() > (report_.failedStatement() ? 1u : 0u);
    if (connection_.InTransaction())
        return rollBackAfterFailure(outcome) || !anyApplied ? CorrectionFailed : PartlyApplied;
    if (options_.transaction != TransactionMode::None && anyApplied) {
        outcome += "the transaction ended without the host's rollback; the database may hold the statements before it";
    } else if (anyApplied) {
        outcome += "not rolled back: the statements before it stay applied (" + rowsText(report_.rowsChanged()) + " changed)";
    } else {
        outcome += "nothing was changed";
        return CorrectionFailed;
    }
    return PartlyApplied;
}

int CorrectionRun::succeeded() {
    const std::string rows = rowsText(report_.rowsChanged());
    try {
        switch (options_.transaction) {
        case TransactionMode::None:
            report_.setOutcome("applied: " + rows + " changed");
            return Applied;
        case TransactionMode::Transaction:
            transactionStep("(commit)", &dataaccess::DbConnection::CommitTrans);
            report_.setOutcome("applied and committed: " + rows + " changed");
            return Applied;
        case TransactionMode::DryRun:
            transactionStep("(rollback)", &dataaccess::DbConnection::RollbackTrans);
            report_.setOutcome("dry run, rolled back: would have changed " + rows + "; the database is unchanged");
            return Applied;
        }
    } catch (...) {
        const std::string message = describe(std::current_exception());
        if (options_.transaction == TransactionMode::DryRun) {
            report_.setOutcome("dry run: the rollback failed: " + message +
                               "; the statements' changes may have been committed");
            return PartlyApplied;
        }
        std::string outcome = "the commit failed: " + message + "; ";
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

// Runs one step of the host's transaction under the same trace, progress
// line and report as the plug-in's statements.
void CorrectionRun::transactionStep(const char* name, void (dataaccess::DbConnection::*step)()) {
    failedHostStep_ = nullptr;
    if (options_.trace) std::cerr << "trace: " << name << '\n';
    progress_.start(name);
    const auto started = std::chrono::steady_clock::now();
    const auto record = [&](bool failedStep) {
        progress_.stop();
        report_.add(ReportLine::hostStep(name, std::chrono::steady_clock::now() - started, failedStep));
    };
    try {
        (connection_.*step)();
    } catch (...) {
        record(true);
        failedHostStep_ = name;
        throw;
    }
    record(false);
}

bool CorrectionRun::rollBackAfterFailure(std::string& outcome) {
    try {
        transactionStep("(rollback)", &dataaccess::DbConnection::RollbackTrans);
        outcome += "rolled back, the database is unchanged";
        return true;
    } catch (...) {
        outcome += "the rollback failed as well: " + describe(std::current_exception());
        return false;
    }
}

void CorrectionRun::onWillExecute(std::u16string_view commandText) {
    const std::string text = filter_(commandText);
    if (options_.trace) std::cerr << "trace: " << text << '\n';
    progress_.start(text);
}

void CorrectionRun::onExecuteComplete(const dataaccess::ExecuteCompletion& completion) {
    progress_.stop();
    report_.add(ReportLine::statement(filter_(completion.commandText), completion));
}

// Puts the failure on standard error and returns its message for the outcome.
// The database's own message goes out as it came, on a line of its own; the
// statement it refused follows, so the user knows which step failed.
std::string CorrectionRun::describe(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const dataaccess::DatabaseError& error) {
        const std::string message = filter_(std::string_view(error.what()));
        std::cerr << message << '\n';
        // The host's own steps by the names the report gives them; a
        // statement as received, its leading space standing for the separator.
        const std::string statement = failedHostStep_ ? failedHostStep_ : filter_(error.statement());
        if (!statement.empty()) std::cerr << "statement:" << (statement[0] == ' ' ? "" : " ") << statement << '\n';
        return message;
    } catch (const std::exception& error) {
        const std::string message = filter_(std::string_view(error.what()));
        std::cerr << "editdb-host: " << message << '\n';
        return message;
    } catch (...) {
        std::cerr << "editdb-host: the plug-in failed with an exception of unknown type\n";
        return "an exception of unknown type";
    }
}

}  // namespace editdb::host
