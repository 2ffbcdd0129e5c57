// The host program killed (SIGKILL, or TerminateProcess on Windows) in the
// middle of the first update of a large table. Whatever the moment, the
// database must come back whole (PRAGMA integrity_check) with that update
// applied to every row or to none, and the correction must then run again
// as on any other day.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <iostream>
#include <thread>

using namespace testsupport;

namespace {

// Enough rows that the first update takes a good part of a second, and its
// changed pages outgrow SQLite's page cache: by the time the kill comes,
// some of them have been written into the database file itself.
constexpr std::int64_t kRows = 500000;
constexpr std::uintmax_t kKillAfterBytes = 8u << 20;  // of journal or WAL, four times the default cache

std::uintmax_t sizeOrZero(const std::filesystem::path& path) {
    std::error_code missing;
    const auto size = std::filesystem::file_size(path, missing);
    return missing ? 0 : size;
}

struct CrashCase {
    const char* name;
    const char* journalMode;
    const char* journalSuffix;  // the file that shows the update has started
    // With a rollback journal, pages that overflow the cache are written
    // into the database file before the commit, which the journal must then
    // undo; a WAL leaves the database file alone until a checkpoint.
    bool databaseFileWrittenBeforeCommit;
};

class CrashDuringFirstUpdate : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashDuringFirstUpdate, DatabaseWholeAndUpdateAllOrNothing) {
    const CrashCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "large.db";
    const std::filesystem::path journal = path.string() + c.journalSuffix;
    {
        SqliteFile db(path, std::string("PRAGMA journal_mode = ") + c.journalMode + ";" + kGzs007Schema);
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kRows) +
                ") INSERT INTO GZS007 (GUID, GZS007002, GZS007003, GZS007004, GZS007005, GZS007006, SSSS014)"
                " SELECT 'G-' || i, 'X', printf('%.100c', '.'), 'A', 'P', 5, 0 FROM n;");
        db.insert({Row{kTargetGuid, kGroup, "B", kParent, 7, 0}, Row{"G-other", kGroup, "B", kParent, 1, 0}});
    }
    ASSERT_EQ(sizeOrZero(journal), 0u) << "the setup left a journal behind";

    // An hour back, so that a write by the host shows in the file's time
    // whatever the clock's resolution (whole seconds on Windows).
    const auto writtenAtSetup = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, writtenAtSetup);
    ChildProcess host({hostPath().string(), pluginPath().string(), path.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (sizeOrZero(journal) < kKillAfterBytes && host.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::uintmax_t journalAtKill = sizeOrZero(journal);
    const bool killedRunning = host.running();
    host.kill();
    ASSERT_TRUE(killedRunning && host.wait() == ChildProcess::kKilledStatus)
        << "the host ended before it could be killed; its output:\n" << host.readAll();
    ASSERT_GE(journalAtKill, kKillAfterBytes) << "killed before the update had got far";
    EXPECT_EQ(std::filesystem::last_write_time(path) != writtenAtSetup, c.databaseFileWrittenBeforeCommit);

    SqliteFile db(path, "");
    EXPECT_EQ(firstColumn(db.handle(), "PRAGMA integrity_check"), "ok");
    const std::int64_t flagged = db.count("SELECT count(*) FROM GZS007 WHERE SSSS014 = -1");
    const std::int64_t untouched = db.count("SELECT count(*) FROM GZS007 WHERE SSSS014 = 0");
    EXPECT_TRUE((flagged == kRows && untouched == 2) || (flagged == 0 && untouched == kRows + 2))
        << flagged << " rows flagged, " << untouched << " not: the update was applied in part";
    EXPECT_EQ(db.count("SELECT GZS007006 FROM GZS007 WHERE GUID = '" + std::string(kTargetGuid) + "'"), 7)
        << "the second update cannot have run";
    std::cout << "[ crash    ] " << c.journalMode << ": killed with " << (journalAtKill >> 20) << " MiB in "
              << journal.filename() << "; afterwards integrity ok, first update applied to " << flagged << " of "
              << kRows << " 'A' rows\n";

    // The next run of the host corrects the table in full.
    LoadedPlugin plugin;
    dataaccess::DbConnection connection(path.string());
    plugin.call(&connection);
    EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE SSSS014 = -1"), kRows);
    EXPECT_EQ(db.count("SELECT GZS007006 FROM GZS007 WHERE GUID = '" + std::string(kTargetGuid) + "'"), 0);
    EXPECT_EQ(firstColumn(db.handle(), "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(JournalModes, CrashDuringFirstUpdate,
                         ::testing::Values(CrashCase{"RollbackJournal", "DELETE", "-journal", true},
                                           CrashCase{"WriteAheadLog", "WAL", "-wal", false}),
                         CaseName());

}  // namespace
