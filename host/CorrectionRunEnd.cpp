// How a run ends: what it knows of itself, the rollback and the undo
// file's removal that a stop calls for, and the outcome decided from that.

#include "CorrectionRun.h"

#include "FailureKind.h"
#include "Outcome.h"

#include <iostream>

namespace editdb::host {

// The failure is said on standard error first, before what undoing it says.
int CorrectionRun::stopped(RunStop stop, const std::exception_ptr& failure) {
    if (stop == RunStop::Interrupted) progress_.clearLine();  // the terminal's echo of ^C
    RunFacts facts = factsAt(stop);
    if (failure) {
        facts.message = describe(failure);
        facts.connectionLost = isConnectionLost(failure);
    }
    facts.signal = interruptedBy_;
    return conclude(facts);
}

RunFacts CorrectionRun::factsAt(RunStop stop) const {
    RunFacts facts;
    facts.transaction = options_.transaction;
    facts.reverting = !options_.revertFile.empty();
    facts.stop = stop;
    facts.statements = report_.statementCount();
    facts.failedStatement = report_.failedStatement();
    facts.inTransaction = connection_.InTransaction();
    facts.undoFile = options_.undoFile;
    facts.undoWritten = undoWritten_;
    facts.rowsMatched = report_.rowsChanged();
    if (record_ && record_->complete()) facts.rowsRecorded = report_.changes().rows.size();
    facts.rowsRestored = restoredRows_;
    if (rollbackCheck_) {
        facts.tablesNamed = rollbackCheck_->tablesNamed();
        if (rollbackCheck_->lastStatementNamedOne()) facts.tablesNamedLast = rollbackCheck_->tablesNamedLast();
    }
    return facts;
}

int CorrectionRun::conclude(RunFacts facts) {
    if (removesUndoFile(facts)) facts.undoRemovalError = removeUndoFile();
    if (rollsBackAfterStop(facts)) facts.rollback = rollBack(facts.rollbackMessage);
    const Outcome outcome = decideOutcome(facts);
    report_.setOutcome(outcome.text);
    return outcome.exitStatus;
}

// A rollback that the connection's loss stopped happens on the server.
RollbackResult CorrectionRun::rollBack(std::string& message) {
    try {
        hostStep("(rollback)", [this] { connection_.RollbackTrans(); });
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        message = describe(failure);
        return isConnectionLost(failure) ? RollbackResult::ConnectionLost : RollbackResult::Failed;
    }
    if (std::optional<std::string> stayed = whatStayed()) {
        message = std::move(*stayed);
        return RollbackResult::ChangesStayed;
    }
    return RollbackResult::RolledBack;
}

std::optional<std::string> CorrectionRun::whatStayed() {
    std::optional<std::string> stayed = rollbackCheck_ ? rollbackCheck_->whatStayed() : std::nullopt;
    if (stayed) std::cerr << "editdb-host: rolled back, but " << filter_(std::string_view(*stayed)) << '\n';
    return stayed;
}

}  // namespace editdb::host
