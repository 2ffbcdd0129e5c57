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
// driver string. Run through the host program, which gets the file as
// $ODBCINI (where unixODBC reads the user's data sources); leak checking is
// off for it alone, since unixODBC's odbcinst keeps the file it parsed for
// the driver in a cache it never frees.
TEST(OdbcDataSource, DsnFromTheUsersOdbcIniReachesTheDatabase) {
    requireOdbcDriver("SQLite3", "libsqliteodbc");
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kGzs007Schema);
    db.insert({target(7, "A"), otherMatch()});
    const auto ini = dir / "odbc.ini";
    std::ofstream(ini) << "[editdb-test]\nDriver=SQLite3\nDatabase=" << db.path().string() << "\n";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string parentAsan = asan ? asan : "";
    ASSERT_EQ(setenv("ODBCINI", ini.c_str(), 1), 0);
    ASSERT_EQ(setenv("ASAN_OPTIONS", (parentAsan + (parentAsan.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1), 0);

    const ProcessResult result = runProcess({hostPath().string(), pluginPath().string(), "odbc:DSN=editdb-test"});
    unsetenv("ODBCINI");
    if (asan) setenv("ASAN_OPTIONS", parentAsan.c_str(), 1);
    else unsetenv("ASAN_OPTIONS");

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(db.rows(), (std::vector<Row>{withFlag(with006(target(7, "A"), 0), -1), otherMatch()}));
}

}  // namespace
}  // namespace providers
