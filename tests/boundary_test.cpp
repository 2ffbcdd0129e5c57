// The plug-in as a loadable library: how its failures cross into the
// host, and loading it again and again. What it exports is read from its
// ELF file in boundary_elf_test.cpp (and from its PE file under Wine).

#include "TestSupport.h"

#include <editdb/dataaccess/DatabaseError.h>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace testsupport;

namespace {

// Without a GZS007 table the plug-in's statement fails in SQLite, and the host must catch the
// host's own DatabaseError carrying SQLite's message.
TEST(PluginBoundary, DatabaseErrorArrivesAsTheHostsOwnType) {
    TempDir dir;
    SqliteFile db(dir / "empty.db", "CREATE TABLE unrelated (x);");
    LoadedPlugin plugin;
    dataaccess::DbConnection connection(db.path().string());
    try {
        plugin.call(&connection);
        FAIL() << "the call succeeded without a GZS007 table";
    } catch (const std::exception& error) {
        // typeid checks the exact dynamic type and dynamic_cast checks that the host can catch by
        // it.
        EXPECT_EQ(typeid(error), typeid(dataaccess::DatabaseError));
        EXPECT_NE(dynamic_cast<const dataaccess::DatabaseError*>(&error), nullptr);
        EXPECT_STREQ(error.what(), "no such table: GZS007");
    }
}

// The null check throws before anything runs, so no database is needed; text and value only fill
// the export's signature.
TEST(PluginBoundary, NullConnectionFailsClearlyAndRunsNothing) {
    LoadedPlugin plugin;
    try {
        plugin.call(nullptr, "text", 1);
        FAIL() << "a null connection was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Exec_EditDb: the host connection is null");
    }
}

TEST(PluginBoundary, LoadCallUnloadAndLoadAgain) {
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kGzs007Schema);
    for (int cycle = 0; cycle < 5; ++cycle) {
        db.insert({Row{"G" + std::to_string(cycle), "X", "A", "P", 1, 0}});
        LoadedPlugin plugin;
        dataaccess::DbConnection connection(db.path().string());
        plugin.call(&connection);
        // Each cycle adds one flagged row under a fresh load; a count of 1, 2, … 5 shows every
        // load changed its new row and earlier ones stayed changed.
        EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE SSSS014=-1"), cycle + 1);
    }
}

TEST(PluginBoundary, TwoLoadsOfThePluginShareOneConnection) {
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kGzs007Schema);
    db.insert({Row{"G", "X", "A", "P", 1, 0}});
    dataaccess::DbConnection connection(db.path().string());
    LoadedPlugin first;
    LoadedPlugin second;
    first.call(&connection);
    second.call(&connection);
    // No query is left bound to the shared connection after either load.
    EXPECT_EQ(connection.DataSetCount(), 0u);
    // The single row's SSSS014 is read back; -1 means the flag was set.
    EXPECT_EQ(db.count("SELECT SSSS014 FROM GZS007"), -1);
}

}  // namespace
