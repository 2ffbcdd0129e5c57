// A connection whose rollback would undo nothing is refused before anything
// of a dry run or a transaction is sent: the SQLite3 ODBC driver with its
// transactions only pretended (NoTXN) or its journal off (JournalMode), and
// a native connection whose journal is off.

#include "ProviderTests.h"

#include <editdb/dataaccess/DbConnection.h>

using namespace testsupport;

namespace providers {
namespace {

struct RefusalCase {
    const char* name;
    const char* driverKeys;  // added to the driver's connection string
    std::vector<std::string> options;
    std::string stderrLine;
};

class SqliteOdbcRollback : public ::testing::TestWithParam<RefusalCase> {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    void SetUp() override {
        requireOdbcDriver("SQLite3", "libsqliteodbc");
        db.insert({target(7, "A"), otherMatch()});
    }

    ProcessResult runHost(const std::vector<std::string>& options, const std::string& driverKeys) const {
        std::vector<std::string> argv{hostPath().string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {pluginPath().string(),
                                 "odbc:Driver={SQLite3};Database=" + driverPath(db.path()) + driverKeys});
        return runProcess(argv);
    }
};

TEST_P(SqliteOdbcRollback, RefusedBeforeAnythingIsSent) {
    const RefusalCase& c = GetParam();
    const std::string before = dumpDatabase(db.path());

    const ProcessResult result = runHost(c.options, c.driverKeys);

    EXPECT_EQ(result.exitCode, 2) << result.out;
    EXPECT_EQ(result.err, "editdb-host: " + c.stderrLine + "\n");
    EXPECT_EQ(reportField(result.out, "outcome"), "not run: " + c.stderrLine + "; nothing was changed");
    EXPECT_TRUE(reportTable(result.out).empty()) << result.out;
    EXPECT_EQ(dumpDatabase(db.path()), before);
}

const std::string kPretends = "the SQLite3 ODBC driver only pretends transactions (NoTXN): its rollback undoes nothing";

INSTANTIATE_TEST_SUITE_P(
    Odbc, SqliteOdbcRollback,
    ::testing::Values(
        RefusalCase{"DryRunWithoutTransactions", ";NoTXN=1", {"--dry-run"},
                    "a dry run needs a rollback, and this connection cannot roll back: " + kPretends},
        RefusalCase{"TransactionWithoutTransactions", ";NoTXN=1", {"--transaction"},
                    "a run in one transaction needs a rollback, and this connection cannot roll back: " + kPretends},
        RefusalCase{"DryRunWithTheJournalOff", ";JournalMode=OFF", {"--dry-run"},
                    "a dry run needs a rollback, and this connection cannot roll back: the SQLite journal is off"},
        RefusalCase{"DryRunWithTheJournalOffInLowerCase", ";JournalMode=off;NoTXN=1", {"--dry-run"},
                    "a dry run needs a rollback, and this connection cannot roll back: the SQLite journal is off"}),
    CaseName());

// The driver's real transactions, in the journal modes that keep one,
// pass the check; the check itself leaves nothing behind.
TEST_F(SqliteOdbcRollback, RealTransactionsPassTheCheck) {
    for (const char* keys : {"", ";NoTXN=0", ";JournalMode=WAL", ";JournalMode=MEMORY"}) {
        const ProcessResult result = runHost({"--dry-run"}, keys);
        EXPECT_EQ(result.exitCode, 0) << keys << "\n" << result.out << result.err;
        EXPECT_EQ(reportField(result.out, "outcome"),
                  "dry run, rolled back: would have changed 2 rows; the database is unchanged")
            << keys;
        EXPECT_EQ(db.rows(), (std::vector<Row>{target(7, "A"), otherMatch()})) << keys;
    }
    EXPECT_EQ(runHost({"--transaction"}, "").exitCode, 0);
    EXPECT_EQ(db.rows(), (std::vector<Row>{withFlag(target(0, "A"), -1), otherMatch()}));
}

// No connection string gives the native provider a journal mode, but a
// connection can be switched to one; the session reads it from itself.
TEST(SqliteNativeRollback, JournalOffIsAnObstacle) {
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};
    dataaccess::DbConnection connection(db.path().string());
    EXPECT_EQ(connection.rollbackObstacle(), std::nullopt);
    connection.Execute(u"PRAGMA journal_mode=WAL");
    EXPECT_EQ(connection.rollbackObstacle(), std::nullopt);
    connection.Execute(u"PRAGMA journal_mode=DELETE");
    connection.Execute(u"PRAGMA journal_mode=OFF");
    EXPECT_EQ(connection.rollbackObstacle(), std::optional<std::string>("the SQLite journal is off"));
    EXPECT_TRUE(connection.nonTransactionalTables().empty());
}

}  // namespace
}  // namespace providers
