// A data source name through the host program: the driver manager reads
// it from the user's odbc.ini, named by $ODBCINI.

#include "Backends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace testsupport;

namespace providers {
namespace {

// A data source defined in an odbc.ini file: the connection string is
// handed to the driver manager as written, so a DSN works as well as a
// driver string. The file is the one named by $ODBCINI, where unixODBC
// reads the user's data sources (under Wine too), and the host program
// reads it; leak checking is off for the host alone, since unixODBC's
// odbcinst keeps the file it parsed for the driver in a cache it never
// frees.
TEST(OdbcDataSource, DsnFromTheUsersOdbcIniReachesTheDatabase) {
    requireOdbcDriver("SQLite3", "libsqliteodbc");
    const char* dataSources = std::getenv("ODBCINI");
    ASSERT_NE(dataSources, nullptr) << "the test is run with $ODBCINI naming the file it writes";
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kGzs007Schema);
    db.insert({target(7, "A"), otherMatch()});
    const std::filesystem::path ini = pathOfDriverPath(dataSources);
    std::ofstream(ini) << "[editdb-test]\nDriver=SQLite3\nDatabase=" << driverPath(db.path()) << "\n";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const ScopedEnvironmentVariable noLeakCheck("ASAN_OPTIONS",
                                                (asan ? asan + std::string(":") : "") + "detect_leaks=0");

    const ProcessResult result = runProcess({hostPath().string(), pluginPath().string(), "odbc:DSN=editdb-test"});
    std::filesystem::remove(ini);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(db.rows(), (std::vector<Row>{withFlag(with006(target(7, "A"), 0), -1), otherMatch()}));
}

}  // namespace
}  // namespace providers
