// The signals other than Ctrl-C that stop editdb-host, which only POSIX
// systems send from one process to another: each ends the run as Ctrl-C
// does, with its own exit status.

#include "HostInterrupt.h"

#include <csignal>

using namespace testsupport;
using namespace interrupts;

namespace {

INSTANTIATE_TEST_SUITE_P(
    Signals, HostInterrupt,
    ::testing::Values(
        InterruptCase{"TermInTransaction", {"--transaction"}, SIGTERM, 143,
                      "interrupted by SIGTERM at statement 3: rolled back, the database is unchanged (counts as exit "
                      "status 1)",
                      {kTarget, kOther}},
        InterruptCase{"HupInDryRun", {"--dry-run"}, SIGHUP, 129,
                      "interrupted by SIGHUP at statement 3: rolled back, the database is unchanged (counts as exit "
                      "status 1)",
                      {kTarget, kOther}}),
    CaseName());

}  // namespace
