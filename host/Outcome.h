#pragma once

#include "RunFacts.h"

#include <cstddef>
#include <string>

namespace editdb::host {

// How a run ended: the exit status, and the report's outcome in words.
struct Outcome {
    int exitStatus = 0;
    std::string text;
};

// The one place where a run's exit status and outcome are decided, from
// what happened alone: no connection, no files, no output. The README's
// table of exit statuses is the rule it follows.
Outcome decideOutcome(const RunFacts& facts);

// Whether, once the run has stopped as `facts` say, the host rolls back its
// transaction before the outcome is decided (the result goes into
// facts.rollback). Not for a run that finished: a dry run's rollback is
// its end.
bool rollsBackAfterStop(const RunFacts& facts);

// Whether the host removes the undo file it wrote: a run that was not
// committed must not leave one behind. Not where the connection broke
// during the commit, which may have reached the server.
bool removesUndoFile(const RunFacts& facts);

// "not reverted: 2 changes conflict with the database as it is now (see
// conflicts)": said on standard error too.
std::string conflictsSentence(std::size_t count);

}  // namespace editdb::host
