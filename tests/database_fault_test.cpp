// Faults raised by the database itself while the correction runs: triggers
// and a computed column that fail part-way through a statement, and a
// database that fills up (a write lock held by another process is in
// database_lock_test.cpp, in the same test program). Each case checks what stayed applied and what
// the host caught, and prints the latter.

#include "DatabaseFaults.h"

#include <sqlite3.h>

using namespace testsupport;
using namespace faults;

namespace {

// ---------------------------------------------------------------------------
// Each of the three statements failing in turn, part-way through.
//
// Here GZS007 is a view over a store of rows, as some hosts keep it: its
// GZS007005 is read out of a JSON document, and updates are written
// through to the store by an INSTEAD OF trigger. SQLite has no triggers on
// SELECT, so the probe's fault is the nearest real one: a document that no
// longer parses, which raises "malformed JSON" when the probe evaluates
// that row's GZS007005. The updates never evaluate it, since they name no
// column computed from it.
//
// The store's rows are scanned in rid order, so a trigger refusing a later
// row fires after earlier rows of the same statement were written through:
// the whole statement must then be undone, never half of it.

const char* const kViewSchema = R"(
CREATE TABLE store (rid INTEGER PRIMARY KEY, GUID TEXT, GZS007002 TEXT, GZS007004 TEXT, document TEXT,
                    GZS007006 INTEGER, SSSS014 INTEGER);
CREATE VIEW GZS007 AS
  SELECT rid, GUID, GZS007002, GZS007004, json_extract(document, '$.parent') AS GZS007005, GZS007006, SSSS014
  FROM store;
CREATE TRIGGER write_through INSTEAD OF UPDATE ON GZS007 BEGIN
  UPDATE store SET GZS007006 = NEW.GZS007006, SSSS014 = NEW.SSSS014 WHERE rid = OLD.rid;
END;
INSERT INTO store VALUES
  (1, 'G-A1', 'X', 'A', '{"parent":"P"}', 5, 0),
  (2, 'A520000000000000GZU011011_013', 'GZU011011', 'B', '{"parent":"A520000000000000GZSSYS002_002"}', 7, 0),
  (3, 'G-A2', 'X', 'A', '{"parent":"P"}', 5, 0),
  (4, 'G-A3', 'X', 'A', '{"parent":"P"}', 5, 0),
  (5, 'G-other', 'GZU011011', 'B', '{"parent":"A520000000000000GZSSYS002_002"}', 1, 0),
  (6, 'A520000000000000GZU011011_013', 'GZU011011', 'B', '{"parent":"A520000000000000GZSSYS002_002"}', 3, 0);
)";

// GUID, GZS007006 and SSSS014 of each stored row, in rid order.
struct Stored {
    std::string guid;
    std::int64_t gzs007006;
    std::int64_t ssss014;
    bool operator==(const Stored& o) const {
        return guid == o.guid && gzs007006 == o.gzs007006 && ssss014 == o.ssss014;
    }
};
std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << '{' << s.guid << ' ' << s.gzs007006 << ' ' << s.ssss014 << '}';
}

std::vector<Stored> storedRows(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT GUID, GZS007006, SSSS014 FROM store ORDER BY rid", -1, &statement, nullptr);
    std::vector<Stored> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2)});
    }
    sqlite3_finalize(statement);
    return rows;
}

// The store after the steps that stayed applied.
std::vector<Stored> storeAfter(bool flagged, bool targetsReset) {
    const std::int64_t flag = flagged ? -1 : 0;
    return {{"G-A1", 5, flag},
            {kTargetGuid, targetsReset ? 0 : 7, 0},
            {"G-A2", 5, flag},
            {"G-A3", 5, flag},
            {"G-other", 1, 0},
            {kTargetGuid, targetsReset ? 0 : 3, 0}};
}

struct StepFault {
    const char* name;
    std::string fault;  // run after kViewSchema
    const char* message;
    long code;
    std::vector<std::string> sent;
    bool flagged;  // the first update stayed applied
};

std::vector<StepFault> stepFaults() {
    return {
        {"FirstUpdateRefusedAtItsThirdRow",
         "CREATE TRIGGER refuse_flag INSTEAD OF UPDATE ON GZS007 WHEN OLD.GUID = 'G-A3'"
         " BEGIN SELECT RAISE(ABORT, 'G-A3 is archived'); END;",
         "G-A3 is archived", SQLITE_CONSTRAINT_TRIGGER, {kFlagUpdate}, false},
        {"ProbeMeetsBrokenDocument",
         // G-other is the row the probe would find; it never gets that far.
         "UPDATE store SET document = '{\"parent\": ' WHERE GUID = 'G-other';", "malformed JSON", SQLITE_ERROR,
         {kFlagUpdate, kProbe}, true},
        {"SecondUpdateRefusedAtItsSecondRow",
         "CREATE TRIGGER refuse_target INSTEAD OF UPDATE ON GZS007 WHEN OLD.rid = 6"
         " BEGIN SELECT RAISE(ABORT, 'row 6 is locked for review'); END;",
         "row 6 is locked for review", SQLITE_CONSTRAINT_TRIGGER, {kFlagUpdate, kProbe, kTargetUpdate}, true},
    };
}

class FaultInStep : public ::testing::TestWithParam<StepFault> {};

TEST_P(FaultInStep, StatementUndoneWholeEarlierStepsKept) {
    const StepFault& c = GetParam();
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kViewSchema);
    db.exec(c.fault);

    const FailedCall call = callExpectingFailure(db.path().string(), c.name);

    expectRefusal(call, c.message, c.code, c.sent);
    EXPECT_EQ(storedRows(db.handle()), storeAfter(c.flagged, false));
}

INSTANTIATE_TEST_SUITE_P(ViewOverStore, FaultInStep, ::testing::ValuesIn(stepFaults()), CaseName());

// Without a fault the same view is corrected like a table, so the faults
// above come from the faults alone.
TEST(FaultInStepControl, ViewWithoutFaultIsCorrected) {
    TempDir dir;
    SqliteFile db(dir / "gzs007.db", kViewSchema);
    LoadedPlugin plugin;
    dataaccess::DbConnection connection(db.path().string());
    plugin.call(&connection);
    EXPECT_EQ(storedRows(db.handle()), storeAfter(true, true));
}

// ---------------------------------------------------------------------------
// A database that becomes full: the connection's page limit (MaxPageCount)
// reached, which SQLite reports exactly as a full disk.

class FullDatabase : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kGzs007Schema};

    std::int64_t pages() const { return db.count("PRAGMA page_count"); }
    std::string withPageLimit(std::int64_t pages) const {
        return "sqlite:Database=" + db.path().string() + ";MaxPageCount=" + std::to_string(pages);
    }
};

// Rows appended in order fill their pages. Flagging them makes each one a
// byte longer (0 is stored in no bytes, -1 in one), so pages split and the
// file must grow: two pages of room let the update write some rows and then
// fail. SQLite undoes the whole statement.
TEST_F(FullDatabase, FullDuringFirstUpdateUndoesAllOfIt) {
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
            " INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014)"
            " SELECT 'G-' || i, 'X', 'A', 'P', 5, 0 FROM n;");
    db.insert({kTarget, kOther});
    const std::int64_t pagesBefore = pages();

    const FailedCall call = callExpectingFailure(withPageLimit(pagesBefore + 2), "FullDuringFirstUpdate");

    expectRefusal(call, "database or disk is full", SQLITE_FULL, {kFlagUpdate});
    EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE SSSS014 <> 0"), 0);
    EXPECT_EQ(db.count("SELECT GZS007006 FROM GZS007 WHERE GUID = '" + std::string(kTargetGuid) + "'"), 7);
    EXPECT_EQ(firstColumn(db.handle(), "PRAGMA integrity_check"), "ok");

    // The limit is the connection's alone: once given room, the same call
    // succeeds, and the file grows further than the limit allowed.
    LoadedPlugin plugin;
    dataaccess::DbConnection unlimited(db.path().string());
    plugin.call(&unlimited);
    EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE SSSS014 = -1"), 20000);
    EXPECT_GT(pages(), pagesBefore + 2);
}

// An audit trigger stores a large record for each change of GZS007006. The
// first update fits in the room its pages have; the audit record needs new
// pages, so the second update fails and the first stays applied.
TEST_F(FullDatabase, FullDuringSecondUpdateKeepsTheFirst) {
    db.exec("CREATE TABLE audit (guid TEXT, detail BLOB);"
            "CREATE TRIGGER audit_006 AFTER UPDATE OF GZS007006 ON GZS007"
            " BEGIN INSERT INTO audit VALUES (NEW.GUID, zeroblob(20000)); END;");
    db.insert({kFlagged, kTarget, kOther});

    const FailedCall call = callExpectingFailure(withPageLimit(pages()), "FullDuringSecondUpdate");

    expectRefusal(call, "database or disk is full", SQLITE_FULL, {kFlagUpdate, kProbe, kTargetUpdate});
    EXPECT_EQ(db.rows(), (std::vector<Row>{applied(kFlagged), kTarget, kOther}));
    EXPECT_EQ(db.count("SELECT count(*) FROM audit"), 0);
}

TEST_F(FullDatabase, PageLimitMustBeAPositiveWholeNumber) {
    for (const char* bad : {"0", "-3", "many", "", "10pages", "99999999999"}) {
        dataaccess::DbConnection connection("sqlite:Database=" + db.path().string() + ";MaxPageCount=" + bad);
        EXPECT_THROW(connection.Open(), std::invalid_argument) << bad;
    }
    dataaccess::DbConnection connection(withPageLimit(1));  // below the file's size: SQLite keeps the size
    EXPECT_NO_THROW(connection.Execute(u"update GZS007 set SSSS014 = 0"));
}

}  // namespace
