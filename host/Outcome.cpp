#include "Outcome.h"

#include "ExitStatus.h"
#include "InterruptWatcher.h"
#include "RowCounts.h"

namespace editdb::host {
namespace {

// Said whenever a connection broke inside the host's transaction: the server
// ends the session when it notices, and a session's end rolls back.
constexpr const char* kServerRollsBack =
    "the server rolls back the transaction when it notices; the database will hold nothing of this run";

bool anyApplied(const RunFacts& facts) { return facts.statements > (facts.failedStatement ? 1u : 0u); }

bool rolledBack(const RunFacts& facts) {
    return facts.rollback == RollbackResult::RolledBack || facts.rollback == RollbackResult::ConnectionLost;
}

// "4 rows matched, 3 changed" where a complete record of the rows tells
// another number than the statements' own counts added up; else empty.
std::string matchedAndChanged(const RunFacts& facts) {
    return matchedVersusChanged(facts.rowsMatched, facts.rowsRecorded);
}

// "4 rows changed", or both counts where they differ.
std::string changedText(const RunFacts& facts) {
    const std::string counts = matchedAndChanged(facts);
    return counts.empty() ? rowsText(facts.rowsMatched) + " changed" : counts;
}

// "at statement N", "after statement N" or "before any statement".
std::string stoppingPoint(const RunFacts& facts) {
    if (facts.failedStatement) return "at statement " + std::to_string(*facts.failedStatement);
    if (facts.statements > 0) return "after statement " + std::to_string(facts.statements);
    return "before any statement";
}

// How the host's rollback after a failure went.
std::string rollbackText(const RunFacts& facts) {
    switch (facts.rollback) {
    case RollbackResult::ConnectionLost:
        return std::string("the connection was lost during the rollback: ") + kServerRollsBack;
    case RollbackResult::Failed:
        return "the rollback failed as well: " + facts.rollbackMessage;
    case RollbackResult::ChangesStayed:
        return "rolled back, but " + facts.rollbackMessage;
    case RollbackResult::RolledBack:
    case RollbackResult::NotTried:
        break;
    }
    return "rolled back, the database is unchanged";
}

// After a rollback that had to undo the run: 1 where the database is as it
// was, 3 where a change may have stayed.
Outcome afterRollback(const std::string& head, const RunFacts& facts) {
    return {rolledBack(facts) ? CorrectionFailed : PartlyApplied, head + rollbackText(facts)};
}

std::string undoRemovalText(const RunFacts& facts) {
    if (!removesUndoFile(facts)) return {};
    return facts.undoRemovalError.empty()
               ? "the undo file was removed; "
               : "the undo file " + facts.undoFile + " could not be removed: " + facts.undoRemovalError + "; ";
}

// A statement that stopped part-way outside a transaction is undone whole
// by an engine with transactions; one without keeps the rows it had done.
std::string partlyApplied(const RunFacts& facts) {
    if (!facts.failedStatement || facts.tablesNamedLast.empty()) return {};
    return "statement " + std::to_string(*facts.failedStatement) +
           " may have changed some of its rows before it stopped: " + facts.tablesNamedLast +
           " cannot undo part of a statement";
}

// What a failure, a refusal or an interrupt left in the database, and the
// status it amounts to; the caller puts what stopped the run before it.
Outcome settle(const RunFacts& facts) {
    if (facts.inTransaction) {
        // A statement of a table without transactions may have changed rows
        // before it failed: only the database's word after the rollback
        // tells, whatever ran before.
        const bool asItWas =
            rolledBack(facts) || (!anyApplied(facts) && facts.rollback != RollbackResult::ChangesStayed);
        return {asItWas ? CorrectionFailed : PartlyApplied, rollbackText(facts)};
    }
    const std::string partly = partlyApplied(facts);
    if (facts.transaction != TransactionMode::None && anyApplied(facts))
        return {PartlyApplied,
                "the transaction ended without the host's rollback; the database may hold the statements before it"};
    if (anyApplied(facts))
        return {PartlyApplied, "not rolled back: the statements before it stay applied (" + changedText(facts) + ")" +
                                   (partly.empty() ? "" : "; " + partly + "; check the rows")};
    if (!partly.empty()) return {PartlyApplied, partly + "; check the rows"};
    return {CorrectionFailed, "nothing was changed"};
}

Outcome finishedDryRun(const RunFacts& facts, const std::string& counts, const std::string& wouldHave) {
    switch (facts.rollback) {
    case RollbackResult::ChangesStayed:
        return {PartlyApplied, "dry run, rolled back, but " + facts.rollbackMessage + " (" +
                                   (counts.empty() ? "it " : "") + wouldHave + ")"};
    case RollbackResult::ConnectionLost:
        // The server rolls back anyway.
        return {CorrectionFailed,
                std::string("dry run: the connection was lost during the rollback: ") + kServerRollsBack};
    case RollbackResult::Failed:
        return {PartlyApplied, "dry run: the rollback failed: " + facts.rollbackMessage +
                                   "; the statements' changes may have been committed"};
    case RollbackResult::RolledBack:
    case RollbackResult::NotTried:
        break;
    }
    return {Applied, "dry run, rolled back: " + wouldHave + "; the database is unchanged"};
}

Outcome finished(const RunFacts& facts) {
    const std::string rows = facts.reverting ? rowsText(facts.rowsRestored) : rowsText(facts.rowsMatched);
    const std::string verb = facts.reverting ? "restored" : "changed";
    const std::string applied = facts.reverting ? rows + " " + verb : changedText(facts);
    const std::string counts = matchedAndChanged(facts);
    switch (facts.transaction) {
    case TransactionMode::None:
        return {Applied, "applied: " + applied};
    case TransactionMode::Transaction:
        return {Applied, (facts.reverting ? "reverted and committed: " : "applied and committed: ") + applied +
                             (facts.undoWritten ? "; the undo file " + facts.undoFile + " undoes it" : "")};
    case TransactionMode::DryRun:
        break;
    }
    return finishedDryRun(facts, counts, counts.empty() ? "would have " + verb + " " + rows : counts);
}

bool isLostDuringStatement(const RunFacts& facts) { return facts.failedStatement && facts.connectionLost; }

// The connection broke while statement N ran, so whether the server ran
// it is not known here. Inside the host's transaction the server rolls it
// all back, save in a table whose engine has no transactions.
Outcome lostDuringStatement(const RunFacts& facts) {
    const std::size_t number = *facts.failedStatement;
    const std::string head = "the connection was lost during statement " + std::to_string(number) + ": ";
    if (facts.inTransaction) {
        if (facts.tablesNamed.empty()) return {CorrectionFailed, head + kServerRollsBack};
        return {PartlyApplied, head + "the server rolls back the transaction when it notices, except in " +
                                   facts.tablesNamed +
                                   ", which cannot roll back: what the run did there stays; check the rows"};
    }
    std::string text = head + "the server may have applied it";
    if (number > 1) text += ", and the statements before it stay applied (" + changedText(facts) + ")";
    return {PartlyApplied, text + "; check the rows"};
}

Outcome failed(const RunFacts& facts) {
    if (isLostDuringStatement(facts)) return lostDuringStatement(facts);
    const Outcome settled = settle(facts);
    return {settled.exitStatus, "failed " + stoppingPoint(facts) + ": " + facts.message + "; " + settled.text};
}

// A refusal before the transaction began has nothing to undo; a refused
// statement was not sent, and what ran before it is rolled back. Exit
// status 2 where the database is as it was, as for any run refused.
Outcome refused(const RunFacts& facts) {
    const bool began = facts.inTransaction || facts.statements > 0;
    const std::string where =
        began ? "refused at statement " + std::to_string(facts.statements + 1) : std::string("not run");
    const Outcome settled = settle(facts);
    return {settled.exitStatus == CorrectionFailed ? UsageOrLoadError : settled.exitStatus,
            where + ": " + facts.message + "; " + settled.text};
}

// The outcome names the signal and what the database holds, and so which
// of the statuses 1 and 3 the interrupt amounts to.
Outcome interrupted(const RunFacts& facts) {
    const Outcome settled = settle(facts);
    const std::string head =
        std::string("interrupted by ") + signalName(facts.signal) + " " + stoppingPoint(facts) + ": ";
    const std::string countsAs = " (counts as exit status " + std::to_string(settled.exitStatus) + ")";
    return {interruptedStatus(facts.signal), head + undoRemovalText(facts) + settled.text + countsAs};
}

// A commit whose connection broke may have reached the server, so the undo
// file, already complete, is kept.
Outcome commitFailed(const RunFacts& facts) {
    if (facts.connectionLost)
        return {PartlyApplied,
                "the connection was lost during the commit: the server may have committed the run or not; "
                "check the rows" +
                    (facts.undoWritten ? "; the undo file " + facts.undoFile + " undoes it, should it be there" : "")};
    const std::string head = "the commit failed: " + facts.message + "; " + undoRemovalText(facts);
    // Without the transaction open, the plug-in ended it itself, which may
    // have committed its statements.
    if (!facts.inTransaction)
        return {PartlyApplied,
                head + "the transaction ended without the host's commit; the database may hold the statements"};
    return afterRollback(head, facts);
}

}  // namespace

bool rollsBackAfterStop(const RunFacts& facts) {
    switch (facts.stop) {
    case RunStop::Finished:
        return false;
    case RunStop::Conflicts:
    case RunStop::NoUndoFile:
        return true;
    case RunStop::Failed:
        // No rollback is tried on a connection that cannot carry one.
        return facts.inTransaction && !isLostDuringStatement(facts);
    case RunStop::CommitFailed:
        return facts.inTransaction && !facts.connectionLost;
    case RunStop::Refused:
    case RunStop::Interrupted:
        break;
    }
    return facts.inTransaction;
}

bool removesUndoFile(const RunFacts& facts) {
    return facts.undoWritten &&
           (facts.stop == RunStop::Interrupted || (facts.stop == RunStop::CommitFailed && !facts.connectionLost));
}

std::string conflictsSentence(std::size_t count) {
    return "not reverted: " + std::to_string(count) +
           (count == 1 ? " change conflicts with the database as it is now"
                       : " changes conflict with the database as it is now") +
           " (see conflicts)";
}

Outcome decideOutcome(const RunFacts& facts) {
    switch (facts.stop) {
    case RunStop::Failed:
        return failed(facts);
    case RunStop::Refused:
        return refused(facts);
    case RunStop::Interrupted:
        return interrupted(facts);
    case RunStop::Conflicts:
        return afterRollback(conflictsSentence(facts.conflicts) + "; ", facts);
    case RunStop::NoUndoFile:
        return afterRollback("not applied, as no undo file could be written (" + facts.message + "); ", facts);
    case RunStop::CommitFailed:
        return commitFailed(facts);
    case RunStop::Finished:
        break;
    }
    return finished(facts);
}

}  // namespace editdb::host
