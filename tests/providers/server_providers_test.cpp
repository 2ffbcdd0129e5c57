// The shared provider tests on a real MariaDB server through MariaDB
// Connector/ODBC, what MariaDB does outside the shared cases, and what a
// PostgreSQL server does with a correction whose probe it cannot parse.
// The servers are the test fixture's (test-servers.sh), private to this run.

#include "ProviderTests.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/DbQuery.h>
#include <editdb/dataaccess/Utf16.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

using namespace testsupport;
using dataaccess::DbConnection;

namespace providers {

EDITDB_PROVIDER_TESTS(Server, kMariaDb);
INSTANTIATE_TEST_SUITE_P(Postgres, OnProvider, ::testing::Values(kPostgresDeclareFetch), ProviderName());

namespace {

const Row kFlagRow{"G-A", "X", "A", "P", 5, 0};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
};

class MariaDbServer : public ServerTest {};

// Without sql_mode MSSQL, MariaDB reads [GUID] as a syntax error: the
// first update stays applied and the second is never sent.
TEST_F(MariaDbServer, WithoutMssqlModeRefusesTheProbe) {
    MariaDbBackend backend(MariaDbBackend::kSharedCollation, nullptr);
    backend.insert({target(7, "A"), otherMatch()});
    LoadedPlugin plugin;
    DbConnection connection(backend.connectionString());
    StatementLog log(connection);

    try {
        plugin.call(&connection);
        FAIL() << "the probe was accepted";
    } catch (const dataaccess::DatabaseError& error) {
        EXPECT_EQ(error.code(), 1064) << error.what();  // ER_PARSE_ERROR
        EXPECT_EQ(error.sqlState(), "42000");
        EXPECT_NE(std::string(error.what()).find("near '[GUID]<>'"), std::string::npos) << error.what();
        EXPECT_EQ(error.statement(), kProbe);
    }

    EXPECT_EQ(log.texts(), (std::vector<std::string>{kFlagUpdate, kProbe}));
    EXPECT_EQ(backend.rows(), (std::vector<Row>{withFlag(target(7, "A"), -1), otherMatch()}));
    EXPECT_EQ(connection.DataSetCount(), 0u);
}

// With MariaDB's default collation, case and trailing spaces do not count:
// the layer adds no comparison rules of its own, the engine's decide.
TEST_F(MariaDbServer, DefaultCollationComparesByItsOwnRules) {
    MariaDbBackend backend("utf8mb4_general_ci");
    const Row lowerFlag{"G-a", "X", "a", "P", 5, 0};
    const Row spacedFlag{"G-A-space", "X", "A ", "P", 5, 0};
    const Row lowerGroup{"G1", "gzu011011", "B", kParent, 1, 0};
    backend.insert({target(7), lowerFlag, spacedFlag, lowerGroup});
    LoadedPlugin plugin;
    DbConnection connection(backend.connectionString());

    plugin.call(&connection);

    EXPECT_EQ(backend.rows(),
              (std::vector<Row>{target(0), withFlag(lowerFlag, -1), withFlag(spacedFlag, -1), lowerGroup}));
}

// The password reaches the server, and no message.
TEST_F(MariaDbServer, PasswordIsUsedButNeverShown) {
    MariaDbBackend backend;
    const std::string user = "u_" + backend.database();
    backend.exec("CREATE USER '" + user + "'@'localhost' IDENTIFIED BY 'Right-Secret-4711'; GRANT ALL ON " +
                 backend.database() + ".* TO '" + user + "'@'localhost'");
    const auto as = [&](const std::string& password) {
        return "odbc:Driver={MariaDB Unicode};Socket=" + testServers().mariadbSocket + ";User=" + user +
               ";PWD=" + password + ";Database=" + backend.database();
    };

    DbConnection right(as("Right-Secret-4711"));
    EXPECT_EQ(right.Execute(u"update GZS007 set SSSS014=1"), 0);

    DbConnection wrong(as("Wrong-Secret-0815"));
    try {
        wrong.Open();
        FAIL() << "connected with a wrong password";
    } catch (const dataaccess::DatabaseError& error) {
        const std::string what = error.what();
        EXPECT_EQ(error.code(), 1045) << what;  // ER_ACCESS_DENIED_ERROR
        EXPECT_EQ(what.find("Wrong-Secret"), std::string::npos) << what;
        EXPECT_NE(what.find(";PWD=***;"), std::string::npos) << what;
    }
    backend.exec("DROP USER '" + user + "'@'localhost'");
}

struct ServerInterruptCase {
    const char* name;
    std::vector<std::string> options;
    const char* outcome;
    bool firstUpdateStays;
};

class MariaDbInterrupt : public ServerTest, public ::testing::WithParamInterface<ServerInterruptCase> {};

// Ctrl-C while the server runs the last update (a trigger sleeps in it):
// the driver's SQLCancel has the server kill the query, whose error reaches
// the host as the server gave it. The signal waits until the server is in
// the sleep, as one sent earlier stops the statement before it is sent.
TEST_P(MariaDbInterrupt, HostCancelsTheQueryOnTheServer) {
    MariaDbBackend backend;
    backend.insert({target(7, "A"), otherMatch()});
    backend.exec("CREATE TRIGGER slowdown BEFORE UPDATE ON GZS007 FOR EACH ROW"
                 " SET NEW.GZS007006 = NEW.GZS007006 + 0 * SLEEP(IF(NEW.GZS007006 <> OLD.GZS007006, 600, 0))");
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {pluginPath().string(), backend.connectionString()});

    const auto sleeping = [&] {
        return backend.query("SELECT count(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND DB = '" + backend.database() + "'") !=
               std::vector<Values>{{std::string("0")}};
    };

    const ProcessResult result = interruptHost(arguments, kTargetUpdate, {SIGINT}, sleeping);

    EXPECT_EQ(result.exitCode, 130) << result.out;
    EXPECT_EQ(reportField(result.out, "outcome"), GetParam().outcome) << result.out;
    EXPECT_NE(result.out.find("Query execution was interrupted\nstatement:" + std::string(kTargetUpdate) + "\n"),
              std::string::npos)
        << result.out;
    const Row flagged = GetParam().firstUpdateStays ? withFlag(target(7, "A"), -1) : target(7, "A");
    EXPECT_EQ(backend.rows(), (std::vector<Row>{flagged, otherMatch()}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MariaDbInterrupt,
    ::testing::Values(ServerInterruptCase{"WithoutTransaction", {},
                                          "interrupted by SIGINT at statement 3: not rolled back: the statements "
                                          "before it stay applied (1 row changed) (counts as exit status 3)",
                                          true},
                      ServerInterruptCase{"InTransaction", {"--transaction"},
                                          "interrupted by SIGINT at statement 3: rolled back, the database is "
                                          "unchanged (counts as exit status 1)",
                                          false}),
    CaseName());

// The cases whose host gives up after a second take turns: the commit
// case holds every commit on the server for that second, which would make
// another case's statement time out at the wrong place. flock's lock goes
// with the descriptor, whatever ends the test.
class ReadTimeoutTurn {
public:
    ReadTimeoutTurn()
        : fd_(::open((std::string(std::getenv("EDITDB_TEST_SERVERS")) + ".read-timeout.lock").c_str(),
                     O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot take the read-timeout lock");
    }
    ~ReadTimeoutTurn() { ::close(fd_); }
    ReadTimeoutTurn(const ReadTimeoutTurn&) = delete;
    ReadTimeoutTurn& operator=(const ReadTimeoutTurn&) = delete;

private:
    int fd_;
};

// Waits, for ten seconds at most, until no connection but the asker's is
// on `backend`'s database: the server has finished what the host left it.
void waitForTheServer(const MariaDbBackend& backend) {
    const auto busy = [&] {
        return backend.query("SELECT count(*) FROM information_schema.PROCESSLIST WHERE DB = '" + backend.database() +
                             "' AND ID <> CONNECTION_ID()") != std::vector<Values>{{std::string("0")}};
    };
    for (int tries = 0; tries < 100 && busy(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

struct LostConnectionCase {
    const char* name;
    std::vector<std::string> options;
    const char* slowColumn;  // the column whose change the trigger sleeps on
    int exitCode;
    std::string outcome;
    std::vector<Row> rowsAfter;  // once the server has finished the statement
    const char* engine = "InnoDB";
};

class MariaDbLostConnection : public ServerTest, public ::testing::WithParamInterface<LostConnectionCase> {};

// The driver's read timeout gives up on the server a second into a
// statement that a trigger keeps busy for three: the connection is gone,
// but the server goes on with the statement. Without a transaction it
// commits it, so the host cannot say what the database holds; within one,
// the server rolls back once the statement ends on a dead connection.
TEST_P(MariaDbLostConnection, OutcomeSaysWhatTheServerMayHaveDone) {
    const LostConnectionCase& lost = GetParam();
    MariaDbBackend backend;
    backend.insert({target(7, "A"), otherMatch()});
    backend.exec(std::string("ALTER TABLE GZS007 ENGINE=") + lost.engine);
    backend.exec(std::string("CREATE TRIGGER slowdown BEFORE UPDATE ON GZS007 FOR EACH ROW SET NEW.") +
                 lost.slowColumn + " = NEW." + lost.slowColumn + " + 0 * SLEEP(IF(NEW." + lost.slowColumn +
                 " <> OLD." + lost.slowColumn + ", 3, 0))");
    std::vector<std::string> arguments{hostPath().string()};
    arguments.insert(arguments.end(), lost.options.begin(), lost.options.end());
    arguments.insert(arguments.end(), {pluginPath().string(), backend.connectionString() + ";READ_TIMEOUT=1"});

    const ProcessResult result = [&] {
        const ReadTimeoutTurn turn;
        return runProcess(arguments);
    }();

    EXPECT_EQ(result.exitCode, lost.exitCode) << result.out << result.err;
    EXPECT_EQ(reportField(result.out, "outcome"), lost.outcome) << result.out;
    EXPECT_NE(result.err.find("Lost connection to server during query\nstatement:"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("rollback"), std::string::npos) << result.err;
    waitForTheServer(backend);
    EXPECT_EQ(backend.rows(), lost.rowsAfter);
}

const char* const kLostInTransaction =
    "the server rolls back the transaction when it notices; the database will hold nothing of this run";

INSTANTIATE_TEST_SUITE_P(
    Modes, MariaDbLostConnection,
    ::testing::Values(
        LostConnectionCase{"AtFirstStatement", {}, "SSSS014", 3,
                           "the connection was lost during statement 1: the server may have applied it; check the rows",
                           {withFlag(target(7, "A"), -1), otherMatch()}},
        LostConnectionCase{"AtLastStatement", {}, "GZS007006", 3,
                           "the connection was lost during statement 3: the server may have applied it, and the "
                           "statements before it stay applied (1 row changed); check the rows",
                           {withFlag(target(0, "A"), -1), otherMatch()}},
        LostConnectionCase{"AtFirstStatementInTransaction", {"--transaction"}, "SSSS014", 1,
                           std::string("the connection was lost during statement 1: ") + kLostInTransaction,
                           {target(7, "A"), otherMatch()}},
        LostConnectionCase{"AtLastStatementInTransaction", {"--transaction"}, "GZS007006", 1,
                           std::string("the connection was lost during statement 3: ") + kLostInTransaction,
                           {target(7, "A"), otherMatch()}},
        // A table without transactions keeps what the run did to it.
        LostConnectionCase{"AtLastStatementInTransactionOnMyIsam", {"--transaction"}, "GZS007006", 3,
                           "the connection was lost during statement 3: the server rolls back the transaction when "
                           "it notices, except in GZS007 (MyISAM), which cannot roll back: what the run did there "
                           "stays; check the rows",
                           {withFlag(target(0, "A"), -1), otherMatch()}, "MyISAM"}),
    CaseName());

// A connection that the server kills under statement 1 (an operator's
// KILL, a watchdog) is as lost as one the driver gave up on: outside a
// transaction the host cannot know what the server made of the statement.
TEST_F(MariaDbServer, ConnectionKilledUnderAStatementIsOutcomeUnknown) {
    MariaDbBackend backend;
    backend.insert({target(7, "A"), otherMatch()});
    backend.exec("CREATE TRIGGER slowdown BEFORE UPDATE ON GZS007 FOR EACH ROW"
                 " SET NEW.SSSS014 = NEW.SSSS014 + 0 * SLEEP(IF(NEW.SSSS014 <> OLD.SSSS014, 600, 0))");
    ChildProcess host({hostPath().string(), pluginPath().string(), backend.connectionString()}, ChildOutput::Separate);
    const std::string sleeper = "SELECT ID FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND DB = '" +
                                backend.database() + "'";
    std::vector<Values> found;
    for (int tries = 0; tries < 100 && found.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = backend.query(sleeper);
    }
    ASSERT_EQ(found.size(), 1u) << "the host's statement never reached the trigger's sleep";

    backend.exec("KILL CONNECTION " + *found.front().front());
    const std::string out = host.readAll();

    EXPECT_EQ(host.wait(), 3) << out << host.errors();
    EXPECT_EQ(reportField(out, "outcome"),
              "the connection was lost during statement 1: the server may have applied it; check the rows")
        << out;
    EXPECT_NE(host.errors().find("Lost connection to server during query\nstatement:"), std::string::npos)
        << host.errors();
}

// MariaDB's backup stage BLOCK_COMMIT holds every commit on the server
// while statements go on: the host's statements run, its commit waits, and
// the driver's read timeout gives up on it. Whether the server committed
// is not known to the host; the database holds the whole run or none of it.
TEST_F(MariaDbServer, CommitWhoseConnectionIsLostMayHaveHappened) {
    MariaDbBackend backend;
    const std::vector<Row> before{target(7, "A"), otherMatch()};
    backend.insert(before);
    const ReadTimeoutTurn turn;
    ChildProcess blocker({testServers().mariadbClient, "--no-defaults", "--socket=" + testServers().mariadbSocket,
                          "--user=root", "--batch", "--skip-column-names", "--unbuffered"});
    blocker.write("BACKUP STAGE START; BACKUP STAGE FLUSH; BACKUP STAGE BLOCK_DDL; BACKUP STAGE BLOCK_COMMIT;"
                  " SELECT 'commits held';\n");
    ASSERT_TRUE(blocker.readUntil("commits held", std::chrono::seconds(10))) << blocker.output();

    const ProcessResult result = runProcess({hostPath().string(), "--transaction", pluginPath().string(),
                                             backend.connectionString() + ";READ_TIMEOUT=1"});
    blocker.write("BACKUP STAGE END;\n");
    EXPECT_EQ(blocker.wait(), 0) << blocker.output();

    EXPECT_EQ(result.exitCode, 3) << result.out << result.err;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "the connection was lost during the commit: the server may have committed the run or not; check the "
              "rows")
        << result.out;
    EXPECT_NE(result.err.find("Lost connection to server during query\nstatement: (commit)\n"), std::string::npos)
        << result.err;
    waitForTheServer(backend);
    const std::vector<Row> committed{withFlag(target(0, "A"), -1), otherMatch()};
    const std::vector<Row> rows = backend.rows();
    EXPECT_TRUE(rows == before || rows == committed);
}

class PostgresServer : public ServerTest {};

// psqlODBC reads a declared cursor inside a transaction of its own; an
// open probe must not keep it, or the server would hold the session
// "idle in transaction", its snapshot and locks, while the correction goes on.
TEST_F(PostgresServer, OpenProbeLeavesNoTransactionOpen) {
    PostgresBackend backend(true);
    std::vector<Row> rows;
    for (int i = 0; i < 50; ++i) rows.push_back(Row{"G" + std::to_string(i), "X", "A", "P", 1, 0});
    backend.insert(rows);
    DbConnection connection(backend.connectionString());
    dataaccess::DbQuery query;
    query.Connection(&connection);
    query.SQL() = {u"select * from GZS007"};
    query.Open();
    ASSERT_FALSE(query.IsEmpty());

    EXPECT_EQ(backend.query("SELECT state FROM pg_stat_activity WHERE datname = current_database()"
                            " AND pid <> pg_backend_pid()"),
              (std::vector<Values>{{std::string("idle")}}));
    EXPECT_TRUE(query.Active());
}

// PostgreSQL has no bracketed identifiers: the correction fails at the
// probe, with the server's own syntax error, after the first update.
class PostgresRejectsBrackets : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) return;
        backend = std::make_unique<PostgresBackend>();
        backend->insert({target(7, "A"), otherMatch(), kFlagRow});
    }

    // Only the first update applied; the target keeps GZS007006.
    static std::vector<Row> afterFirstUpdate() {
        return {withFlag(target(7, "A"), -1), otherMatch(), withFlag(kFlagRow, -1)};
    }

    std::unique_ptr<PostgresBackend> backend;
};

TEST_F(PostgresRejectsBrackets, FirstUpdateStaysProbeFailsSecondIsNeverSent) {
    const std::string serverSays = backend->refusal(kProbe);
    LoadedPlugin plugin;
    DbConnection connection(backend->connectionString());
    StatementLog log(connection);

    try {
        plugin.call(&connection);
        FAIL() << "the probe was accepted";
    } catch (const dataaccess::DatabaseError& error) {
        EXPECT_EQ(error.sqlState(), "42601");  // syntax_error
        EXPECT_NE(std::string(error.what()).find(serverSays), std::string::npos)
            << "driver: " << error.what() << "\nserver: " << serverSays;
        EXPECT_EQ(error.statement(), kProbe);
    }

    EXPECT_EQ(log.texts(), (std::vector<std::string>{kFlagUpdate, kProbe}));
    EXPECT_EQ(backend->rows(), afterFirstUpdate());
    EXPECT_EQ(connection.DataSetCount(), 0u);
}

TEST_F(PostgresRejectsBrackets, HostReportsTheMessageUnchanged) {
    // What the driver says about the probe, asked without the plug-in, so
    // that the table is still as inserted when the host runs.
    std::string driverSays;
    {
        DbConnection connection(backend->connectionString());
        dataaccess::DbQuery query;
        query.Connection(&connection);
        const std::string probe = kProbe;
        query.SQL() = {dataaccess::fromUtf8(probe.substr(0, probe.size() - 2))};  // the query adds CR LF
        try {
            query.Open();
        } catch (const dataaccess::DatabaseError& error) {
            driverSays = error.what();
        }
    }
    ASSERT_FALSE(driverSays.empty()) << "the probe was accepted";
    ASSERT_EQ(backend->rows(), (std::vector<Row>{target(7, "A"), otherMatch(), kFlagRow}));

    const ProcessResult result =
        runProcess({hostPath().string(), pluginPath().string(), backend->connectionString()});

    EXPECT_EQ(result.exitCode, 3) << "the first update stays applied";
    // Standard error begins with the driver's message, each of its lines as
    // the driver wrote it (a host may show the line breaks between them as
    // escapes), and holds the server's own wording.
    std::istringstream lines(driverSays);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(result.err.rfind(line, 0), 0u) << result.err;
    while (std::getline(lines, line)) EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(backend->refusal(kProbe)), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(" Select * from GZS007 where GZS007002='GZU011011'"), std::string::npos)
        << "the statement refused follows: " << result.err;
    EXPECT_EQ(backend->rows(), afterFirstUpdate());
}

}  // namespace
}  // namespace providers
