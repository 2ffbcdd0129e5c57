// The shared provider tests on SQLite, natively and through the SQLite3
// ODBC driver; and what the ODBC provider does when it cannot connect.

#include "ProviderTests.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/ParsedConnectionString.h>


using namespace testsupport;
using dataaccess::DbConnection;

namespace providers {

EDITDB_PROVIDER_TESTS(Sqlite, kSqliteNative, kSqliteOdbc);

namespace {

constexpr const char* kSecret = "Very-Secret-0815";

struct OpenFailureCase {
    const char* name;
    std::string connection;
    std::string sqlState;
    std::string message;  // the driver manager's record, exactly
    std::string shown;    // how the message names the connection string
};

class OdbcOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// The plug-in's first statement finds a connection that cannot open: the
// call fails before anything is sent, with the driver manager's own record
// and the connection string named, its password hidden.
TEST_P(OdbcOpenFailure, FailsBeforeAnyStatementWithTheDriverManagersRecord) {
    const OpenFailureCase& c = GetParam();
    LoadedPlugin plugin;
    DbConnection connection(c.connection);
    StatementLog log(connection);
    try {
        plugin.call(&connection);
        FAIL() << "connected to " << c.connection;
    } catch (const dataaccess::DatabaseError& error) {
        ASSERT_EQ(error.diagnostics().size(), 1u);
        EXPECT_EQ(error.sqlState(), c.sqlState);
        EXPECT_EQ(error.diagnostics().front().message, c.message);
        EXPECT_EQ(std::string(error.what()), c.message + ": " + c.shown);
        EXPECT_TRUE(error.statement().empty());
    }
    EXPECT_TRUE(log.texts().empty());
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.DataSetCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Odbc, OdbcOpenFailure,
    ::testing::Values(
        OpenFailureCase{"UnknownDsn", std::string("odbc:DSN=editdb-no-such-dsn;UID=me;PWD=") + kSecret, "IM002",
                        "[unixODBC][Driver Manager]Data source name not found and no default driver specified",
                        "odbc:DSN=editdb-no-such-dsn;UID=me;PWD=***"},
        OpenFailureCase{"MissingDriver", std::string("odbc:Driver={editdb no such driver};Password={") + kSecret + "}",
                        "01000", "[unixODBC][Driver Manager]Can't open lib 'editdb no such driver' : file not found",
                        "odbc:Driver={editdb no such driver};Password=***"},
        // The driver manager quotes the driver's name, and it is shown as it
        // stands, though it is the password's text too: only the PWD value
        // is hidden, where it stands.
        OpenFailureCase{"DriverNamedLikeThePassword", std::string("odbc:Driver={") + kSecret + "};PWD=" + kSecret,
                        "01000", std::string("[unixODBC][Driver Manager]Can't open lib '") + kSecret + "' : file not found",
                        std::string("odbc:Driver={") + kSecret + "};PWD=***"}),
    CaseName());

// Secrets in connection strings that the driver manager quotes back: it
// names the driver it cannot load, and here the driver's name holds the
// passwords' text. Secrets are hidden where they stand, by key, so the
// driver's name and the driver manager's own name stay whole: the same in
// the error the data-access layer throws, in its redacted connection
// string, and in all that the host program prints.
struct SecretCase {
    const char* name;
    std::string connection;
    std::string quotedDriver;  // the driver's name as the message must show it
    std::string shown;         // the connection string as every output must show it
};

class HiddenSecrets : public ::testing::TestWithParam<SecretCase> {};

TEST_P(HiddenSecrets, HiddenWhereTheyStandByTheOpenFailureAndByTheHost) {
    const SecretCase& c = GetParam();
    const std::string message =
        "[unixODBC][Driver Manager]Can't open lib '" + c.quotedDriver + "' : file not found: " + c.shown;
    EXPECT_EQ(dataaccess::ParsedConnectionString(c.connection).redacted(), c.shown);

    DbConnection connection(c.connection);
    try {
        connection.Open();
        FAIL() << "connected to " << c.connection;
    } catch (const dataaccess::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }

    const ProcessResult result = runProcess({hostPath().string(), pluginPath().string(), c.connection});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, message + "\n");
    EXPECT_NE(result.out.find("connection  " + c.shown + "\n"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Odbc, HiddenSecrets,
    ::testing::Values(
        SecretCase{"TwoPasswordAttributes", "odbc:Driver={alpha-beta};PWD=alpha;Password=beta", "alpha-beta",
                   "odbc:Driver={alpha-beta};PWD=***;Password=***"},
        SecretCase{"BracedWithEscapedBrace", "odbc:Driver={p;w}}d};PWD={p;w}}d}", "p;w}d", "odbc:Driver={p;w}}d};PWD=***"},
        // A one-letter password garbles neither the driver manager's name
        // nor the driver's.
        SecretCase{"OneLetterPassword", "odbc:Driver={editdb no such driver};PWD=e", "editdb no such driver",
                   "odbc:Driver={editdb no such driver};PWD=***"},
        SecretCase{"KeyAndPrefixInAnyCase", "ODBC:Driver={CaseKey};pWd=CaseKey", "CaseKey",
                   "ODBC:Driver={CaseKey};pWd=***"},
        SecretCase{"EverySecretKey",
                   "odbc:Driver={k1};TLSKEYPWD=k1;Token=k1;ClientSecret=k1;ApiKey=k1;AccessToken=k1;Credentials=k1;"
                   "Key=1",
                   "k1",
                   "odbc:Driver={k1};TLSKEYPWD=***;Token=***;ClientSecret=***;ApiKey=***;AccessToken=***;"
                   "Credentials=***;Key=***"}),
    CaseName());

TEST(OdbcHostProgram, RefusedConnectionExitsOneWithoutThePassword) {
    const std::string connection = std::string("odbc:Driver={editdb no such driver};PWD=") + kSecret;
    const ProcessResult result = runProcess({hostPath().string(), pluginPath().string(), connection});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "[unixODBC][Driver Manager]Can't open lib 'editdb no such driver' : file not found: "
                          "odbc:Driver={editdb no such driver};PWD=***\n");
}

}  // namespace
}  // namespace providers
