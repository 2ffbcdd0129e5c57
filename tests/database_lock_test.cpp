// A write lock held by another process while the correction runs: waited
// out within the busy timeout, or the first update refused after it with
// nothing changed.

#include "DatabaseFaults.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>

using namespace testsupport;
using namespace faults;

namespace {

using std::chrono::milliseconds;

// Another process, the tests' SQLite client, that opens the database,
// takes the write lock with BEGIN IMMEDIATE, runs `sql` (one line) inside
// that transaction, and then holds the lock: for `holdFor` and then
// commits, or, without it, until release().
class LockHolder {
public:
    LockHolder(const std::filesystem::path& path, const std::string& sql, std::optional<milliseconds> holdFor)
        : client_({sqliteClientPath().string(), path.string()}) {
        client_.write("BEGIN IMMEDIATE;\n" + sql + "\nSELECT 'locked';\n");
        std::optional<std::string> answer = client_.readLine();
        if (answer && !answer->empty() && answer->back() == '\r') answer->pop_back();  // Windows's text mode
        if (answer != "locked") {
            client_.closeInput();  // so that it ends, and its output with it
            throw std::runtime_error("the lock holder could not take the lock: " + client_.readAll());
        }
        if (holdFor) client_.write(".sleep " + std::to_string(holdFor->count()) + "\nCOMMIT;\n");
    }

    // Ends the holder's transaction (committing or rolling back) and waits
    // for it to exit; answers whether that went as asked.
    bool release(bool commit) {
        client_.write(commit ? "COMMIT;\n" : "ROLLBACK;\n");
        return wait();
    }

    // Waits for the holder to exit; true when it ended its transaction cleanly.
    bool wait() { return client_.wait() == 0; }

private:
    ChildProcess client_;
};

class LockedDatabase : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};
    // Written by the other process inside its transaction.
    const std::string lateRow =
        "INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014)"
        " VALUES ('G-late', 'X', 'A', 'P', 5, 0);";

    void SetUp() override { db.insert({kFlagged, kTarget, kOther}); }
    std::string withBusyTimeout(int ms) const {
        return "sqlite:Database=" + db.path().string() + ";BusyTimeout=" + std::to_string(ms);
    }
};

// The call waits out a lock shorter than its busy timeout and then runs:
// the row the other process committed meanwhile is flagged too, so the
// first update ran after that commit.
TEST_F(LockedDatabase, LockShorterThanBusyTimeoutIsWaitedOut) {
    LockHolder holder(db.path(), lateRow, milliseconds(300));
    LoadedPlugin plugin;
    dataaccess::DbConnection connection(withBusyTimeout(20000));
    plugin.call(&connection);
    EXPECT_TRUE(holder.wait()) << "the other process could not commit";

    const Row late{"G-late", "X", "A", "P", 5, 0};
    EXPECT_EQ(db.rows(), (std::vector<Row>{applied(kFlagged), applied(kTarget), kOther, applied(late)}));
}

// A lock longer than the busy timeout fails the first update with SQLite's
// own message, after waiting the whole timeout; nothing is changed.
TEST_F(LockedDatabase, LockLongerThanBusyTimeoutFailsWithNothingChanged) {
    const auto before = db.rows();
    LockHolder holder(db.path(), lateRow, std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    const FailedCall call = callExpectingFailure(withBusyTimeout(250), "LockLongerThanBusyTimeout");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(holder.release(false));

    expectRefusal(call, "database is locked", SQLITE_BUSY, {kFlagUpdate});
    EXPECT_GE(waited, milliseconds(200)) << "the call gave up before its busy timeout";
    EXPECT_EQ(db.rows(), before);
}

}  // namespace
