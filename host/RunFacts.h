#pragma once

#include "HostOptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace editdb::host {

// Where the run's work stopped, before the host ended what it could.
enum class RunStop {
    Finished,      // everything ran; the host then committed, or rolled back a dry run
    Failed,        // an error: opening the connection, a host step, or a statement
    Refused,       // the rollback the run relies on cannot be trusted (RollbackRefusal)
    Interrupted,   // a signal cancelled the run
    Conflicts,     // a revert's rows conflict with the database as it is
    NoUndoFile,    // the undo file the run asked for could not be written
    CommitFailed,  // the host's commit failed
};

// What the host's rollback did, where it tried one: after a failure, or as
// the end of a dry run.
enum class RollbackResult {
    NotTried,
    RolledBack,      // and the database said nothing stayed
    ConnectionLost,  // the connection broke under it: the server rolls back
    Failed,          // rollbackMessage says why
    ChangesStayed,   // rolled back, but the database says a change stayed: rollbackMessage says which
};

// What happened in one run, as the outcome is decided from it: facts
// only, no words of the outcome. The run gathers them; decideOutcome()
// turns them into the exit status and the outcome's sentence.
struct RunFacts {
    TransactionMode transaction = TransactionMode::None;
    bool reverting = false;

    RunStop stop = RunStop::Finished;
    std::string message;          // Failed, Refused, CommitFailed: the error's; NoUndoFile: why none
    bool connectionLost = false;  // Failed, CommitFailed: the connection to the server broke under the call
    int signal = 0;               // Interrupted: the signal's number
    std::size_t conflicts = 0;    // Conflicts: how many

    std::size_t statements = 0;                  // statements the database was sent
    std::optional<std::size_t> failedStatement;  // the number (from 1) of the one that failed
    bool inTransaction = false;                  // the host's transaction was still open where it stopped

    RollbackResult rollback = RollbackResult::NotTried;
    std::string rollbackMessage;  // Failed: why; ChangesStayed: what stayed, in words

    std::string undoFile;          // the path asked for, if any
    bool undoWritten = false;      // it was written, complete, before the commit
    std::string undoRemovalError;  // where the host removed it again: why that failed; empty if it did not

    std::int64_t rowsMatched = 0;             // the statements' own counts, added up
    std::optional<std::size_t> rowsRecorded;  // rows in a complete record of changed rows, if one was taken
    std::int64_t rowsRestored = 0;            // a revert's rows

    std::string tablesNamed;      // tables without transactions that the statements named ("GZS007 (MyISAM)")
    std::string tablesNamedLast;  // those that the last statement sent named
};

}  // namespace editdb::host
