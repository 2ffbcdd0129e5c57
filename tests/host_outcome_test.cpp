// The exit status and the outcome a run gets, decided from what happened
// alone: every combination of mode, stop, transaction, rollback and
// connection checked against the README's table of exit statuses, written
// out here on its own; then each outcome sentence as the report prints it.

#include "Outcome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using editdb::host::decideOutcome;
using editdb::host::Outcome;
using editdb::host::RollbackResult;
using editdb::host::RunFacts;
using editdb::host::RunStop;
using editdb::host::TransactionMode;

// ---- The README's rules, restated without the code under test ----

std::size_t succeededStatements(const RunFacts& f) { return f.statements - (f.failedStatement ? 1 : 0); }

// True only when a statement's own error said the connection broke: the stop is Failed and a
// failing statement number is recorded. A connection lost during the commit has stop CommitFailed
// and is handled apart from this.
bool lostWhileStatementRan(const RunFacts& f) {
    return f.stop == RunStop::Failed && f.failedStatement.has_value() && f.connectionLost;
}

// The host rolls back whatever it began, save on a connection that broke
// under a statement or the commit, which can carry no rollback; a revert's
// conflicts and a missing undo file always roll back, the transaction
// being the host's own.
bool expectRollbackTried(const RunFacts& f) {
    // Only the stop chooses the first two cases. A finished run is never counted here, even a dry
    // run whose end is a rollback; rollbacksOf adds that one. Conflicts and NoUndoFile count as
    // tried even when inTransaction is false.
    switch (f.stop) {
    case RunStop::Finished:
        return false;
    case RunStop::Conflicts:
    case RunStop::NoUndoFile:
        return true;
    default:
        // Failed, Refused, Interrupted and CommitFailed roll back only what the host began, and
        // not when the connection broke. For example, Transaction mode, Failed at statement 3,
        // inTransaction and lost gives false, so the run gets no rollback result.
        return f.inTransaction && !lostWhileStatementRan(f) && !(f.stop == RunStop::CommitFailed && f.connectionLost);
    }
}

// Whether the database is as it was before the run (exit status 1 or 2)
// rather than maybe holding part of it (3).
bool databaseAsItWas(const RunFacts& f) {
    // A broken connection under a statement leaves the database as it was only if the server's
    // rollback covers everything. That means being in a transaction with no table named that
    // cannot roll back. With "GZS007 (MyISAM)" named this gives false, so status 3.
    if (lostWhileStatementRan(f)) return f.inTransaction && f.tablesNamed.empty();
    // A lost commit may or may not have reached the server, and a commit outside a transaction
    // applied nothing as one unit. Either way the database may hold the run, so the status is 3.
    if (f.stop == RunStop::CommitFailed && (f.connectionLost || !f.inTransaction)) return false;
    if (expectRollbackTried(f)) {
        // A lost connection counts like a rollback, because the server drops the uncommitted
        // transaction.
        switch (f.rollback) {
        case RollbackResult::RolledBack:
        case RollbackResult::ConnectionLost:  // the server rolls back
            return true;
        case RollbackResult::ChangesStayed:
            return false;
        default:  // a rollback that failed leaves whatever the run had done
            // A failed rollback leaves the database unchanged only if no statement had succeeded
            // and the stop came before any commit step. Failed with statements 1 and failed 1
            // gives 0 succeeded, so true and status 1. Conflicts, NoUndoFile and CommitFailed give
            // false here, so status 3.
            return (f.stop == RunStop::Failed || f.stop == RunStop::Refused || f.stop == RunStop::Interrupted) &&
                   succeededStatements(f) == 0;
        }
    }
    // Nothing to roll back: what was committed stays, and so does the part
    // of a statement that a table without transactions kept.
    const bool partOfLast = f.failedStatement && !f.tablesNamedLast.empty();
    // With no rollback, any succeeded statement stays. Statements 2 with failed 2 leaves 1
    // succeeded, so false. Statements 1 with failed 1 and a table in tablesNamedLast is
    // partOfLast, so also false.
    return succeededStatements(f) == 0 && !partOfLast;
}

// Restates the README's exit statuses: 0 success, 1 unchanged, 2 refused and unchanged, 3 maybe
// partly applied, 128+signal interrupted.
int expectedStatus(const RunFacts& f) {
    // The signal alone sets an interrupted run's status: SIGINT (2) gives 130, SIGTERM (15) gives
    // 143. What the database holds goes into the outcome text's "counts as" part instead.
    if (f.stop == RunStop::Interrupted) return 128 + f.signal;
    if (f.stop == RunStop::Finished) {
        // A finished real run is 0. A dry run depends on how its closing rollback went: RolledBack
        // gives 0, ConnectionLost gives 1, Failed or ChangesStayed gives 3.
        if (f.transaction != TransactionMode::DryRun) return 0;
        switch (f.rollback) {
        case RollbackResult::RolledBack:
            return 0;
        case RollbackResult::ConnectionLost:
            return 1;
        default:
            return 3;
        }
    }
    // Every remaining stop is 3 when the database may hold part of the run. Otherwise it is 2 for
    // a refusal and 1 for the rest.
    if (!databaseAsItWas(f)) return 3;
    return f.stop == RunStop::Refused ? 2 : 1;
}

// ---- Every combination ----

struct Shape {
    // Number of statements the run got to.
    std::size_t statements;
    // The 1-based number of the statement that failed. Every shape in everyCombination makes it
    // the last one.
    std::optional<std::size_t> failed;
};

// Whether a run can stop with these facts at all.
bool canHappen(const RunFacts& f) {
    // Any mode but None opens a transaction, dry run included.
    const bool transactional = f.transaction != TransactionMode::None;
    // Only a real transaction run that is not a revert commits, so only it can write an undo file
    // or fail to commit.
    const bool committing = f.transaction == TransactionMode::Transaction && !f.reverting;
    // A revert needs a transaction or a dry run, and it sends no statements and names no tables.
    if (f.reverting && (!transactional || f.statements > 0 || !f.tablesNamed.empty())) return false;
    if (!transactional && f.inTransaction) return false;
    if (f.stop == RunStop::Conflicts && !f.reverting) return false;
    // NoUndoFile and CommitFailed both belong to the commit path, so they need a committing run.
    if ((f.stop == RunStop::NoUndoFile || f.stop == RunStop::CommitFailed) && !committing) return false;
    if (f.stop == RunStop::Finished && f.failedStatement) return false;
    // Only an error can say that the connection broke.
    if (f.connectionLost && f.stop != RunStop::Failed && f.stop != RunStop::CommitFailed) return false;
    // An undo file exists only on the committing path.
    return !f.undoWritten || committing;
}

// Builds one candidate from the loop's choices. The other fields get fixed filler values, so the
// only thing varying is what the loops vary.
RunFacts combination(TransactionMode mode, bool reverting, RunStop stop, const Shape& shape, bool inTransaction,
                     bool lost, bool named, bool undoWritten) {
    RunFacts f;
    f.transaction = mode;
    f.reverting = reverting;
    f.stop = stop;
    f.message = "the database's message";
    f.connectionLost = lost;
    // Signal 2 is SIGINT, which AnInterruptSaysWhichStatusItAmountsTo expects in every interrupted
    // text.
    f.signal = 2;
    f.conflicts = 2;
    f.statements = shape.statements;
    f.failedStatement = shape.failed;
    f.inTransaction = inTransaction;
    f.undoFile = "run.undo";
    f.undoWritten = undoWritten;
    // One matched row per statement, so counts in the text are nonzero whenever statements ran.
    f.rowsMatched = static_cast<std::int64_t>(shape.statements);
    f.tablesNamed = named ? "GZS007 (MyISAM)" : "";
    // Part of a failing statement can only stay if a table was named and a statement actually
    // failed.
    f.tablesNamedLast = named && shape.failed ? "GZS007 (MyISAM)" : "";
    f.rollbackMessage = "what the rollback said";
    return f;
}

// Each way a rollback can go where the run tries one; none elsewhere. A
// dry run's end is its rollback.
std::vector<RollbackResult> rollbacksOf(const RunFacts& f) {
    // A finished dry run ends in a rollback even though expectRollbackTried says no, so its four
    // results are covered as well.
    const bool tried =
        expectRollbackTried(f) || (f.stop == RunStop::Finished && f.transaction == TransactionMode::DryRun);
    // Runs without a rollback get the single NotTried value. Runs with one get each real result
    // and never NotTried.
    if (!tried) return {RollbackResult::NotTried};
    return {RollbackResult::RolledBack, RollbackResult::ConnectionLost, RollbackResult::Failed,
            RollbackResult::ChangesStayed};
}

std::vector<RunFacts> everyCombination() {
    // No statements; one that fails; two whose second fails; two that both succeed.
    const std::vector<Shape> shapes{{0, std::nullopt}, {1, 1}, {2, 2}, {2, std::nullopt}};
    const std::vector<RunStop> stops{RunStop::Finished,    RunStop::Failed,    RunStop::Refused,
                                     RunStop::Interrupted, RunStop::Conflicts, RunStop::NoUndoFile,
                                     RunStop::CommitFailed};
    const bool both[] = {false, true};
    std::vector<RunFacts> all;
    // Three modes × 2 × 7 stops × 4 shapes × 2⁴ flags gives 2688 candidates. canHappen drops the
    // impossible ones, and each survivor expands to 1 or 4 rollback results.
    for (TransactionMode mode : {TransactionMode::None, TransactionMode::Transaction, TransactionMode::DryRun})
        for (bool reverting : both)
            for (RunStop stop : stops)
                for (const Shape& shape : shapes)
                    for (bool inTransaction : both)
                        for (bool lost : both)
                            for (bool named : both)
                                for (bool undoWritten : both) {
                                    // f is reused across the rollback loop; push_back stores a
                                    // copy for each rollback value.
                                    RunFacts f = combination(mode, reverting, stop, shape, inTransaction, lost, named,
                                                             undoWritten);
                                    if (!canHappen(f)) continue;
                                    for (RollbackResult rollback : rollbacksOf(f)) {
                                        f.rollback = rollback;
                                        all.push_back(f);
                                    }
                                }
    return all;
}

// Enums print as their integer values. For example, "mode 1, stop 1, statements 2, failed 2, in
// transaction, rollback 1, lost" names the failing case in the SCOPED_TRACE output.
std::string describeCase(const RunFacts& f) {
    return "mode " + std::to_string(static_cast<int>(f.transaction)) + (f.reverting ? " revert" : "") + ", stop " +
           std::to_string(static_cast<int>(f.stop)) + ", statements " + std::to_string(f.statements) + ", failed " +
           (f.failedStatement ? std::to_string(*f.failedStatement) : "none") +
           (f.inTransaction ? ", in transaction" : "") + ", rollback " + std::to_string(static_cast<int>(f.rollback)) +
           (f.connectionLost ? ", lost" : "") + (f.tablesNamed.empty() ? "" : ", named") +
           (f.undoWritten ? ", undo written" : "");
}

TEST(OutcomeTable, EveryCombinationGetsTheStatusTheReadmeGives) {
    const std::vector<RunFacts> all = everyCombination();
    // Guards against canHappen or the shapes being narrowed so far that the loop below checks
    // almost nothing.
    ASSERT_GT(all.size(), 500u);
    for (const RunFacts& f : all) {
        SCOPED_TRACE(describeCase(f));
        // The code under test and the restated rules must agree on status and on whether a
        // rollback follows the stop. Every outcome must also have text.
        const Outcome outcome = decideOutcome(f);
        EXPECT_EQ(outcome.exitStatus, expectedStatus(f)) << outcome.text;
        EXPECT_EQ(editdb::host::rollsBackAfterStop(f), expectRollbackTried(f));
        EXPECT_FALSE(outcome.text.empty());
    }
}

TEST(OutcomeTable, AnInterruptSaysWhichStatusItAmountsTo) {
    for (const RunFacts& f : everyCombination()) {
        if (f.stop != RunStop::Interrupted) continue;
        SCOPED_TRACE(describeCase(f));
        const std::string text = decideOutcome(f).text;
        // The suffix repeats databaseAsItWas: an interrupt that left the database as it was counts
        // as 1, otherwise as 3.
        const std::string countsAs = databaseAsItWas(f) ? "(counts as exit status 1)" : "(counts as exit status 3)";
        // rfind at position 0 is a prefix test. Every interrupted combination carries signal 2, so
        // the text must begin with SIGINT.
        EXPECT_EQ(text.rfind("interrupted by SIGINT ", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - countsAs.size()), countsAs) << text;
    }
}

// A run that is not committed leaves no undo file; one whose commit may
// have reached the server keeps it.
TEST(OutcomeTable, TheUndoFileGoesWhereTheRunWasNotCommitted) {
    for (const RunFacts& f : everyCombination()) {
        SCOPED_TRACE(describeCase(f));
        // Interrupted runs and commits that failed with the connection intact are surely not
        // committed. A lost commit may have reached the server, so its undo file stays.
        const bool notCommitted =
            f.stop == RunStop::Interrupted || (f.stop == RunStop::CommitFailed && !f.connectionLost);
        // Checked two ways: the decision function, and the sentence in the report that mentions
        // the removal.
        EXPECT_EQ(editdb::host::removesUndoFile(f), f.undoWritten && notCommitted);
        const std::string text = decideOutcome(f).text;
        EXPECT_EQ(text.find("the undo file was removed") != std::string::npos, f.undoWritten && notCommitted) << text;
    }
}

// ---- Each sentence ----

struct Sentence {
    // Becomes the test's name through nameOf, so it must be a valid gtest identifier and unique in
    // the list.
    const char* name;
    RunFacts facts;
    int status;
    // Compared with decideOutcome's text in full, character for character.
    std::string text;
};

// Sets the fields every sentence needs; every other field keeps RunFacts's default. The default
// message is the database error most failure sentences quote.
RunFacts facts(TransactionMode mode, RunStop stop, std::size_t statements, std::optional<std::size_t> failed,
               bool inTransaction, RollbackResult rollback, std::string message = "GZS007006 is locked") {
    RunFacts f;
    f.transaction = mode;
    f.stop = stop;
    f.statements = statements;
    f.failedStatement = failed;
    f.inTransaction = inTransaction;
    f.rollback = rollback;
    f.message = std::move(message);
    return f;
}

template <typename Change>
RunFacts with(RunFacts f, Change change) {
    change(f);
    return f;
}

// Shared tail of every sentence where the connection broke inside a transaction the server will
// undo.
const std::string kServerRollsBack =
    "the server rolls back the transaction when it notices; the database will hold nothing of this run";

std::vector<Sentence> sentences() {
    using M = TransactionMode;
    using S = RunStop;
    using R = RollbackResult;
    const auto none = std::nullopt;
    // Three statements run in no transaction, the base for the plain applied sentences.
    const RunFacts plainRun = facts(M::None, S::Finished, 3, none, false, R::NotTried);
    // Failed at its last statement inside the host's transaction and rolled back, the base for the
    // failure and rollback variants.
    const RunFacts transactionFailed = facts(M::Transaction, S::Failed, 3, 3, true, R::RolledBack);
    // A revert sends no statements, and rowsRestored rather than rowsMatched supplies its count.
    const RunFacts revert = with(facts(M::Transaction, S::Finished, 0, none, false, R::NotTried), [](RunFacts& f) {
        f.reverting = true;
        f.rowsRestored = 3;
    });
    return {
        {"Applied", with(plainRun, [](RunFacts& f) { f.rowsMatched = 4; }), 0, "applied: 4 rows changed"},
        {"AppliedWhereNothingChanged",
         with(plainRun,
              [](RunFacts& f) {
                  f.rowsMatched = 4;
                  // Setting rowsRecorded, here 0, turns "4 rows changed" into "4 rows matched, 0
                  // changed" with the already-held clause. Compare the Applied case, which leaves
                  // it unset.
                  f.rowsRecorded = 0;
              }),
         0, "applied: 4 rows matched, 0 changed: they already held these values"},
        {"Committed",
         with(facts(M::Transaction, S::Finished, 3, none, true, R::NotTried),
              [](RunFacts& f) {
                  f.rowsMatched = 4;
                  f.rowsRecorded = 3;
                  // A written undo file puts its name into the committed sentence.
                  f.undoWritten = true;
                  f.undoFile = "gzs007.undo";
              }),
         0, "applied and committed: 4 rows matched, 3 changed; the undo file gzs007.undo undoes it"},
        {"DryRun",
         with(facts(M::DryRun, S::Finished, 3, none, true, R::RolledBack),
              [](RunFacts& f) {
                  f.rowsMatched = 4;
                  f.rowsRecorded = 3;
              }),
         0, "dry run, rolled back: 4 rows matched, 3 changed; the database is unchanged"},
        {"DryRunWithoutRecord",
         with(facts(M::DryRun, S::Finished, 1, none, true, R::RolledBack), [](RunFacts& f) { f.rowsMatched = 1; }), 0,
         "dry run, rolled back: would have changed 1 row; the database is unchanged"},
        {"DryRunChangeStayed",
         with(facts(M::DryRun, S::Finished, 1, none, true, R::ChangesStayed),
              [](RunFacts& f) {
                  f.rowsMatched = 2;
                  // A rollback that left changes quotes rollbackMessage and gives status 3, the
                  // dry run having altered the database.
                  f.rollbackMessage = "GZS007 (MyISAM) stayed changed: its engine cannot roll back";
              }),
         3,
         "dry run, rolled back, but GZS007 (MyISAM) stayed changed: its engine cannot roll back (it would have "
         "changed 2 rows)"},
        {"DryRunRollbackLost", facts(M::DryRun, S::Finished, 1, none, true, R::ConnectionLost), 1,
         "dry run: the connection was lost during the rollback: " + kServerRollsBack},
        {"DryRunRollbackFailed",
         with(facts(M::DryRun, S::Finished, 1, none, true, R::Failed),
              [](RunFacts& f) { f.rollbackMessage = "disk I/O error"; }),
         3, "dry run: the rollback failed: disk I/O error; the statements' changes may have been committed"},
        {"Reverted", revert, 0, "reverted and committed: 3 rows restored"},
        {"RevertDryRun",
         with(revert,
              [](RunFacts& f) {
                  f.transaction = M::DryRun;
                  // Switching the revert to a dry run makes its rollback the end of the run:
                  // "would have restored 3 rows".
                  f.rollback = R::RolledBack;
              }),
         0, "dry run, rolled back: would have restored 3 rows; the database is unchanged"},
        {"FailedAndRolledBack", transactionFailed, 1,
         "failed at statement 3: GZS007006 is locked; rolled back, the database is unchanged"},
        {"FailedWithoutTransaction",
         with(facts(M::None, S::Failed, 3, 3, false, R::NotTried), [](RunFacts& f) { f.rowsMatched = 3; }), 3,
         "failed at statement 3: GZS007006 is locked; not rolled back: the statements before it stay applied (3 rows "
         "changed)"},
        {"FailedPartOfAStatementStays",
         with(facts(M::None, S::Failed, 1, 1, false, R::NotTried),
              [](RunFacts& f) { f.tablesNamed = f.tablesNamedLast = "GZS007 (MyISAM)"; }),
         3,
         "failed at statement 1: GZS007006 is locked; statement 1 may have changed some of its rows before it "
         "stopped: GZS007 (MyISAM) cannot undo part of a statement; check the rows"},
        {"FailedBeforeAnyStatement",
         facts(M::Transaction, S::Failed, 0, none, false, R::NotTried, "unable to open database file"), 1,
         "failed before any statement: unable to open database file; nothing was changed"},
        {"FailedAfterThePlugInEndedTheTransaction", facts(M::Transaction, S::Failed, 2, 2, false, R::NotTried), 3,
         "failed at statement 2: GZS007006 is locked; the transaction ended without the host's rollback; the database "
         "may hold the statements before it"},
        {"RollbackLeftAChange",
         with(transactionFailed,
              [](RunFacts& f) {
                  f.rollback = R::ChangesStayed;
                  // The same failure, but the rollback could not undo one table, so the status
                  // goes from 1 to 3.
                  f.rollbackMessage = "GZS007 (MyISAM) stayed changed: its engine cannot roll back";
              }),
         3,
         "failed at statement 3: GZS007006 is locked; rolled back, but GZS007 (MyISAM) stayed changed: its engine "
         "cannot roll back"},
        {"RollbackFailedAsWell",
         with(transactionFailed,
              [](RunFacts& f) {
                  f.rollback = R::Failed;
                  // A failed rollback after a successful statement leaves the database uncertain,
                  // so the status is 3.
                  f.rollbackMessage = "disk I/O error";
              }),
         3, "failed at statement 3: GZS007006 is locked; the rollback failed as well: disk I/O error"},
        {"RollbackLost", with(transactionFailed, [](RunFacts& f) { f.rollback = R::ConnectionLost; }), 1,
         "failed at statement 3: GZS007006 is locked; the connection was lost during the rollback: " +
             kServerRollsBack},
        {"NotRun",
         facts(M::DryRun, S::Refused, 0, none, false, R::NotTried,
               "a dry run needs a rollback, and this connection cannot roll back: the SQLite journal is off"),
         2,
         "not run: a dry run needs a rollback, and this connection cannot roll back: the SQLite journal is off; "
         "nothing was changed"},
        {"RefusedStatement",
         facts(M::DryRun, S::Refused, 0, none, true, R::RolledBack,
               "a dry run needs a rollback, and the table GZS007 (MyISAM) cannot roll back: the statement that names "
               "it was not sent"),
         2,
         "refused at statement 1: a dry run needs a rollback, and the table GZS007 (MyISAM) cannot roll back: the "
         "statement that names it was not sent; rolled back, the database is unchanged"},
        {"InterruptedAndRolledBack",
         with(transactionFailed,
              [](RunFacts& f) {
                  // With signal 2 the status is 128 + 2 = 130 and the text says SIGINT. The state
                  // is unchanged, so it counts as status 1.
                  f.stop = S::Interrupted;
                  f.signal = 2;
              }),
         130, "interrupted by SIGINT at statement 3: rolled back, the database is unchanged (counts as exit status 1)"},
        {"InterruptedWithoutTransaction",
         with(facts(M::None, S::Interrupted, 2, 2, false, R::NotTried),
              [](RunFacts& f) {
                  f.signal = 2;
                  // One row changed before statement 2 was interrupted outside a transaction, so
                  // it counts as status 3.
                  f.rowsMatched = 1;
              }),
         130,
         "interrupted by SIGINT at statement 2: not rolled back: the statements before it stay applied (1 row "
         "changed) (counts as exit status 3)"},
        {"InterruptedOnceTheUndoFileWasWritten",
         with(facts(M::Transaction, S::Interrupted, 3, none, true, R::RolledBack),
              [](RunFacts& f) {
                  // With signal 15 the status is 143 (SIGTERM). With no failed statement the text
                  // reads "after statement 3", and the written undo file is reported removed.
                  f.signal = 15;
                  f.undoWritten = true;
                  f.undoFile = "u";
              }),
         143,
         "interrupted by SIGTERM after statement 3: the undo file was removed; rolled back, the database is "
         "unchanged (counts as exit status 1)"},
        {"InterruptedBeforeAnyStatement",
         with(facts(M::Transaction, S::Interrupted, 0, none, false, R::NotTried), [](RunFacts& f) { f.signal = 1; }),
         129, "interrupted by SIGHUP before any statement: nothing was changed (counts as exit status 1)"},
        {"OneConflict",
         with(with(revert,
                   [](RunFacts& f) {
                       f.stop = S::Conflicts;
                       // A single conflict takes the singular "1 change conflicts"; the Conflicts
                       // case below checks the plural.
                       f.conflicts = 1;
                       f.rollback = R::RolledBack;
                   }),
              [](RunFacts&) {}),
         1,
         "not reverted: 1 change conflicts with the database as it is now (see conflicts); rolled back, the "
         "database is unchanged"},
        {"Conflicts",
         with(revert,
              [](RunFacts& f) {
                  f.stop = S::Conflicts;
                  f.conflicts = 2;
                  f.rollback = R::RolledBack;
              }),
         1,
         "not reverted: 2 changes conflict with the database as it is now (see conflicts); rolled back, the "
         "database is unchanged"},
        {"NoUndoFile",
         facts(M::Transaction, S::NoUndoFile, 3, none, true, R::RolledBack,
               "the rows of T cannot be recorded, as it has no declared primary key"),
         1,
         "not applied, as no undo file could be written (the rows of T cannot be recorded, as it has no declared "
         "primary key); rolled back, the database is unchanged"},
        {"CommitFailed",
         with(facts(M::Transaction, S::CommitFailed, 3, none, true, R::RolledBack, "database is locked"),
              [](RunFacts& f) {
                  f.undoWritten = true;
                  // Commit failed with the connection intact: nothing was committed, so the undo
                  // file is removed and the status stays 1.
                  f.undoFile = "u";
              }),
         1, "the commit failed: database is locked; the undo file was removed; rolled back, the database is unchanged"},
        {"CommitFailedAndTheUndoFileStayed",
         with(facts(M::Transaction, S::CommitFailed, 3, none, true, R::Failed, "database is locked"),
              [](RunFacts& f) {
                  f.undoWritten = true;
                  f.undoFile = "u";
                  // A removal error replaces "was removed" with "could not be removed" and the
                  // reason. The failed rollback makes the status 3.
                  f.undoRemovalError = "Permission denied";
                  f.rollbackMessage = "disk I/O error";
              }),
         3,
         "the commit failed: database is locked; the undo file u could not be removed: Permission denied; the "
         "rollback failed as well: disk I/O error"},
        {"CommitFailedAfterThePlugInEndedTheTransaction",
         facts(M::Transaction, S::CommitFailed, 1, none, false, R::NotTried,
               "cannot commit - no transaction is active"),
         3,
         "the commit failed: cannot commit - no transaction is active; the transaction ended without the host's "
         "commit; the database may hold the statements"},
        {"CommitLost",
         with(facts(M::Transaction, S::CommitFailed, 3, none, true, R::NotTried),
              [](RunFacts& f) {
                  f.connectionLost = true;
                  // A lost commit keeps the undo file and points to it, since the run may have
                  // been committed.
                  f.undoWritten = true;
                  f.undoFile = "u";
              }),
         3,
         "the connection was lost during the commit: the server may have committed the run or not; check the rows; "
         "the undo file u undoes it, should it be there"},
        {"LostDuringTheFirstStatement",
         with(facts(M::None, S::Failed, 1, 1, false, R::NotTried), [](RunFacts& f) { f.connectionLost = true; }), 3,
         "the connection was lost during statement 1: the server may have applied it; check the rows"},
        {"LostDuringALaterStatement",
         with(facts(M::None, S::Failed, 3, 3, false, R::NotTried),
              [](RunFacts& f) {
                  f.connectionLost = true;
                  // Statements before the lost one report their changed rows, here 2.
                  f.rowsMatched = 2;
              }),
         3,
         "the connection was lost during statement 3: the server may have applied it, and the statements before it "
         "stay applied (2 rows changed); check the rows"},
        {"LostInsideTheTransaction",
         with(facts(M::Transaction, S::Failed, 3, 3, true, R::NotTried), [](RunFacts& f) { f.connectionLost = true; }),
         1, "the connection was lost during statement 3: " + kServerRollsBack},
        {"LostInsideTheTransactionAfterATableWithoutTransactions",
         with(facts(M::Transaction, S::Failed, 2, 2, true, R::NotTried),
              [](RunFacts& f) {
                  f.connectionLost = true;
                  // A table without transactions breaks the server's rollback guarantee, so the
                  // status is 3 instead of the LostInsideTheTransaction case's 1.
                  f.tablesNamed = "GZS007 (MyISAM)";
              }),
         3,
         "the connection was lost during statement 2: the server rolls back the transaction when it notices, except "
         "in GZS007 (MyISAM), which cannot roll back: what the run did there stays; check the rows"},
    };
}

// Uses each sentence's name as the gtest parameter suffix, such as
// Outcomes/OutcomeSentence.SaysWhatHappened/Applied.
std::string nameOf(const ::testing::TestParamInfo<Sentence>& sentence) { return sentence.param.name; }
// gtest finds this printer by argument-dependent lookup, so failure messages show the case name
// instead of the struct's bytes.
void PrintTo(const Sentence& sentence, std::ostream* out) { *out << sentence.name; }

class OutcomeSentence : public ::testing::TestWithParam<Sentence> {};

TEST_P(OutcomeSentence, SaysWhatHappened) {
    // Only status and text are checked here; rollback and undo decisions are covered by the
    // OutcomeTable tests.
    const Outcome outcome = decideOutcome(GetParam().facts);
    EXPECT_EQ(outcome.text, GetParam().text);
    EXPECT_EQ(outcome.exitStatus, GetParam().status);
}

// sentences() is called once when the suite is instantiated, and each element becomes one test.
INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeSentence, ::testing::ValuesIn(sentences()), nameOf);

}  // namespace
