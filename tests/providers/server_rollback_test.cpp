// What the host's rollback is worth on a MariaDB server whose tables are
// not all transactional: a dry run refuses a statement that names such a
// table before it is sent, and a rollback that the server says left a
// change in place is reported as such, with exit status 3.

#include "ProviderTests.h"

#include <algorithm>
#include <csignal>

using namespace testsupport;

namespace providers {
namespace {

const char* const kMyIsamGzs007 = "ALTER TABLE GZS007 ENGINE=MyISAM";
// GZS007 stays InnoDB; each row it updates leaves a line in a MyISAM table
// that no statement of the correction names.
const char* const kMyIsamAudit =
    "CREATE TABLE audit_log (guid VARCHAR(64)) ENGINE=MyISAM;"
    "CREATE TRIGGER audit AFTER UPDATE ON GZS007 FOR EACH ROW INSERT INTO audit_log VALUES (NEW.GUID)";

const char* const kMyIsamBehindAView =
    "RENAME TABLE GZS007 TO gzs007_base; ALTER TABLE gzs007_base ENGINE=MyISAM;"
    "CREATE VIEW GZS007 AS SELECT * FROM gzs007_base";
const char* const kMyIsamFailingAfterUpdate =
    "ALTER TABLE GZS007 ENGINE=MyISAM;"
    "CREATE TRIGGER refuse AFTER UPDATE ON GZS007 FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'";

const std::string kServerSays = "Some non-transactional changed tables couldn't be rolled back (1196)";

struct RollbackCase {
    const char* name;
    const char* setup;
    std::vector<std::string> options;
    bool mssqlMode;  // without it the server refuses the probe: statement 2 fails
    int exitCode;
    // The outcome begins and ends so; between them may come the server's
    // message, whose wording its version decides.
    std::string outcomeStart;
    std::string outcomeEnd;
    std::vector<Row> rowsAfter;
    const char* auditRowsAfter;  // where the audit table is set up
};

class MariaDbRollback : public ::testing::TestWithParam<RollbackCase> {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
};

TEST_P(MariaDbRollback, OutcomeSaysWhatTheRollbackLeft) {
    const RollbackCase& c = GetParam();
    MariaDbBackend backend(MariaDbBackend::kSharedCollation, c.mssqlMode ? MariaDbBackend::kMssqlMode : nullptr);
    backend.insert({target(7, "A"), otherMatch()});
    backend.exec(c.setup);
    std::vector<std::string> argv{hostPath().string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {pluginPath().string(), backend.connectionString()});

    const ProcessResult result = runProcess(argv);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    const std::string outcome = reportField(result.out, "outcome");
    EXPECT_EQ(outcome.rfind(c.outcomeStart, 0), 0u) << outcome;
    EXPECT_GE(outcome.size(), c.outcomeStart.size() + c.outcomeEnd.size()) << outcome;
    EXPECT_EQ(outcome.substr(outcome.size() - std::min(outcome.size(), c.outcomeEnd.size())), c.outcomeEnd);
    EXPECT_EQ(backend.rows(), c.rowsAfter);
    if (c.auditRowsAfter) {
        EXPECT_EQ(backend.query("SELECT count(*) FROM audit_log"), (std::vector<Values>{{std::string(c.auditRowsAfter)}}));
    }
}

const std::vector<Row> kBefore{target(7, "A"), otherMatch()};
const std::vector<Row> kFlagStays{withFlag(target(7, "A"), -1), otherMatch()};

const std::string kMyIsamStayed = "rolled back, but GZS007 (MyISAM) stayed changed: its engine cannot roll back";

INSTANTIATE_TEST_SUITE_P(
    Cases, MariaDbRollback,
    ::testing::Values(
        RollbackCase{"DryRunRefusesTheFirstStatementOnMyIsam", kMyIsamGzs007, {"--dry-run"}, true, 2,
                     "refused at statement 1: a dry run needs a rollback, and the table GZS007 (MyISAM) cannot roll "
                     "back: the statement that names it was not sent; ",
                     "rolled back, the database is unchanged", kBefore, nullptr},
        // A MyISAM table that no statement names does not stop a dry run.
        RollbackCase{"DryRunBesideAnUnnamedMyIsamTable", "CREATE TABLE notes (n INTEGER) ENGINE=MyISAM", {"--dry-run"},
                     true, 0, "dry run, rolled back: 2 rows matched, 1 changed; ", "the database is unchanged", kBefore,
                     nullptr},
        RollbackCase{"TransactionOnMyIsamFailsAtTheProbe", kMyIsamGzs007, {"--transaction"}, false, 3,
                     "failed at statement 2: ", "; " + kMyIsamStayed, kFlagStays, nullptr},
        // The server alone knows which table kept the change, and says so.
        RollbackCase{"TransactionWithATriggerIntoMyIsam", kMyIsamAudit, {"--transaction"}, false, 3,
                     "failed at statement 2: ",
                     "; rolled back, but something stayed changed, as the database says: " + kServerSays, kBefore, "1"},
        RollbackCase{"DryRunWithATriggerIntoMyIsam", kMyIsamAudit, {"--dry-run"}, true, 3,
                     "dry run, rolled back, but something stayed changed, as the database says: ",
                     kServerSays + " (it would have changed 2 rows)", kBefore, "2"},
        // MariaDB does not say which tables a view reads: beside a MyISAM
        // table, a view counts as one.
        RollbackCase{"DryRunThroughAViewOverMyIsam", kMyIsamBehindAView, {"--dry-run"}, true, 2,
                     "refused at statement 1: a dry run needs a rollback, and the table GZS007 (view) cannot roll "
                     "back: the statement that names it was not sent; ",
                     "rolled back, the database is unchanged", kBefore, nullptr},
        // Without a transaction MyISAM keeps the rows a failing statement
        // had changed: here the one row, before its AFTER trigger failed.
        RollbackCase{"FailureOnMyIsamWithoutATransaction", kMyIsamFailingAfterUpdate, {}, true, 3,
                     "failed at statement 1: ",
                     "; statement 1 may have changed some of its rows before it stopped: GZS007 (MyISAM) cannot undo "
                     "part of a statement; check the rows",
                     kFlagStays, nullptr}),
    CaseName());

// Ctrl-C while the last update sleeps in a trigger: the first update, on
// MyISAM, is past any rollback, and the outcome counts as exit status 3.
TEST(MariaDbRollbackInterrupt, SaysWhatStayedChanged) {
    if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    MariaDbBackend backend;
    backend.insert({target(7, "A"), otherMatch()});
    backend.exec(std::string(kMyIsamGzs007) +
                 "; CREATE TRIGGER slowdown BEFORE UPDATE ON GZS007 FOR EACH ROW"
                 " SET NEW.GZS007006 = NEW.GZS007006 + 0 * SLEEP(IF(NEW.GZS007006 <> OLD.GZS007006, 600, 0))");
    const auto sleeping = [&] {
        return backend.query("SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND DB = '" +
                             backend.database() + "'") != std::vector<Values>{{std::string("0")}};
    };

    const ProcessResult result = interruptHost({"--transaction", pluginPath().string(), backend.connectionString()},
                                               kTargetUpdate, {SIGINT}, sleeping);

    EXPECT_EQ(result.exitCode, 130) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "interrupted by SIGINT at statement 3: " + kMyIsamStayed + " (counts as exit status 3)")
        << result.out;
    EXPECT_EQ(backend.rows(), kFlagStays);
}

}  // namespace
}  // namespace providers
