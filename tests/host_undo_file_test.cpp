// The undo file read back by editdb-host: damaged files refused before the
// database is touched, files of the first format still reverted, columns
// matched by name, a table changed since refused by name, and --show-undo.

#include "HostUndoFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace undofiles;
using nlohmann::json;

namespace {

// The rows of the corrected database, as the correction left them.
const Row kTargetAfter{kTargetGuid, kGroup, "A", kParent, 0, -1};

struct DamageCase {
    const char* name;
    // The damaged file, from the whole undo file and its changeset.
    std::function<std::string(const std::string& file, const std::string& payload)> damage;
    const char* messagePart;
};

std::string flipped(std::string bytes, std::size_t at, int bit) {
    bytes.at(at) = static_cast<char>(bytes[at] ^ (1 << bit));
    return bytes;
}
std::string upTo(const std::string& bytes, const std::string& marker) { return bytes.substr(0, bytes.find(marker)); }
const std::string kFormat1Line = "editdb-host undo file 1\n";

class HostUndoDamage : public UndoFixture, public ::testing::WithParamInterface<DamageCase> {};

// Refused with exit status 2 before anything is applied: the database
// holds what the correction left.
TEST_P(HostUndoDamage, IsRefusedWithTheDatabaseUntouched) {
    const std::filesystem::path damaged = dir / "damaged.undo";
    writeFile(damaged, GetParam().damage(readFile(undo), payload()));
    const std::string corrected = dumpDatabase(db.path());

    const ProcessResult revert = host({"--revert", damaged.string()});

    EXPECT_EQ(revert.exitCode, 2) << revert.out << revert.err;
    EXPECT_NE(revert.err.find("is not a valid undo file: "), std::string::npos) << revert.err;
    EXPECT_NE(revert.err.find(GetParam().messagePart), std::string::npos) << revert.err;
    EXPECT_EQ(dumpDatabase(db.path()), corrected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostUndoDamage,
    ::testing::Values(
        DamageCase{"FirstLineOnly", [](const std::string& file, const std::string&) { return upTo(file, "program "); },
                   ""},
        DamageCase{"CutInTheHeader",
                   [](const std::string& file, const std::string&) { return upTo(file, "column GZS007004"); }, ""},
        DamageCase{"CutInThePayload",
                   [](const std::string& file, const std::string& payload) {
                       return file.substr(0, file.find(payload) + payload.size() / 2);
                   },
                   ""},
        DamageCase{"ChecksumLineMissing", [](const std::string& file, const std::string&) { return upTo(file, "sha256 "); },
                   ""},
        DamageCase{"BitFlippedInThePayload",
                   [](const std::string& file, const std::string& payload) {
                       return flipped(file, file.find(payload) + payload.size() - 2, 0);
                   },
                   "checksum"},
        DamageCase{"NewerFormat",
                   [](const std::string& file, const std::string&) { return "editdb-host undo file 3" + file.substr(23); },
                   "newer than this program reads"},
        DamageCase{"Format1OfNoChanges", [](const std::string&, const std::string&) { return kFormat1Line; },
                   "it holds no changes"},
        DamageCase{"Format1CutInTheTableHeader",
                   [](const std::string&, const std::string& payload) { return kFormat1Line + payload.substr(0, 5); }, ""},
        // The changeset starts 'T', the column count, then a key flag a column.
        DamageCase{"Format1ColumnCountChanged",
                   [](const std::string&, const std::string& payload) { return kFormat1Line + flipped(payload, 1, 0); },
                   ""},
        DamageCase{"Format1KeyFlagFlipped",
                   [](const std::string&, const std::string& payload) { return kFormat1Line + flipped(payload, 3, 0); },
                   ""}),
    CaseName());

// Files written by 0.1.0 still revert, by position, with a warning that
// such a file cannot show a cut at the end of a row.
TEST_F(UndoFixture, Format1FileRevertsWithAWarning) {
    const std::filesystem::path old = dir / "old.undo";
    writeFile(old, format1());

    const ProcessResult revert = host({"--revert", old.string()});

    EXPECT_EQ(revert.exitCode, 0) << revert.err;
    EXPECT_NE(revert.err.find("warning: an undo file of format 1 has no checksum"), std::string::npos) << revert.err;
    EXPECT_NE(reportField(revert.out, "origin").find("format 1"), std::string::npos) << revert.out;
    EXPECT_EQ(dumpDatabase(db.path()), original);
}

struct ChangedTableCase {
    const char* name;
    const char* changeSince;  // run after the correction, before the revert
};

class HostUndoByName : public UndoFixture, public ::testing::WithParamInterface<ChangedTableCase> {};

// The header names every column: values go back to their columns wherever
// the table holds them today.
TEST_P(HostUndoByName, RestoresEachValueToItsColumn) {
    db.exec(GetParam().changeSince);

    const ProcessResult revert = host({"--revert", undo.string()});

    EXPECT_EQ(revert.exitCode, 0) << revert.out << revert.err;
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther}));
    EXPECT_EQ(db.count("SELECT count(*) FROM audit"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostUndoByName,
    ::testing::Values(
        ChangedTableCase{"ColumnsReordered",
                         "CREATE TABLE rebuilt (SSSS014 INTEGER, GZS007006 INTEGER, GZS007005 TEXT, GZS007004 TEXT,"
                         " GZS007003 TEXT, GZS007002 TEXT, GUID TEXT PRIMARY KEY);"
                         "INSERT INTO rebuilt SELECT SSSS014, GZS007006, GZS007005, GZS007004, GZS007003, GZS007002, GUID"
                         " FROM GZS007; DROP TABLE GZS007; ALTER TABLE rebuilt RENAME TO GZS007;"},
        ChangedTableCase{"ColumnAddedToAnUpdatedTable", "ALTER TABLE GZS007 ADD COLUMN note TEXT"}),
    CaseName());

struct RefusedTableCase {
    const char* name;
    const char* changeSince;
    const char* message;  // on standard error
};

class HostUndoRefusedTable : public UndoFixture, public ::testing::WithParamInterface<RefusedTableCase> {};

// A table that no longer holds what the file names is not guessed at:
// the revert fails naming table and column, and applies nothing.
TEST_P(HostUndoRefusedTable, FailsWithNothingApplied) {
    db.exec(GetParam().changeSince);
    const std::string changed = dumpDatabase(db.path());

    const ProcessResult revert = host({"--revert", undo.string()});

    EXPECT_EQ(revert.exitCode, 1) << revert.out << revert.err;
    EXPECT_NE(revert.err.find(GetParam().message), std::string::npos) << revert.err;
    EXPECT_EQ(dumpDatabase(db.path()), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostUndoRefusedTable,
    ::testing::Values(
        RefusedTableCase{"ColumnGone", "ALTER TABLE GZS007 DROP COLUMN SSSS014",
                         "the table GZS007 no longer has the column SSSS014"},
        RefusedTableCase{"TableGone", "DROP TABLE audit", "the table audit is no longer in the database"},
        RefusedTableCase{"KeyChanged",
                         "CREATE TABLE rebuilt (GUID TEXT, GZS007002 TEXT, GZS007003 TEXT, GZS007004 TEXT,"
                         " GZS007005 TEXT, GZS007006 INTEGER, SSSS014 INTEGER, PRIMARY KEY (GZS007002, GUID));"
                         "INSERT INTO rebuilt SELECT * FROM GZS007; DROP TABLE GZS007;"
                         " ALTER TABLE rebuilt RENAME TO GZS007;",
                         "the key of the table GZS007 is no longer"},
        // Undoing the audit row's insert deletes it, whose new column the
        // file cannot know.
        RefusedTableCase{"ColumnAddedToATableWhoseRowIsDeleted", "ALTER TABLE audit ADD COLUMN note TEXT",
                         "the table audit has a column (note"}),
    CaseName());

// A revert into another file than the one the undo file came from is
// allowed, as a copy of the database may be the one to mend, but said.
TEST_F(UndoFixture, RevertIntoAnotherFileWarns) {
    const std::filesystem::path copy = dir / "copy.db";
    std::filesystem::copy_file(db.path(), copy);

    const ProcessResult revert = host({"--revert", undo.string()}, copy);

    EXPECT_EQ(revert.exitCode, 0) << revert.err;
    EXPECT_NE(revert.err.find("warning: the undo file was written from " + db.path().string() + ", another file"),
              std::string::npos)
        << revert.err;
    EXPECT_EQ(dumpDatabase(copy), original);
}

// A revert that fills the database fails with SQLite's own error, and the
// transaction, which SQLite may already have ended itself, counts as
// rolled back.
TEST(HostUndoFull, RevertThatFillsTheDatabaseIsRolledBack) {
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kKeyedGzs007Schema};
    db.exec("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)"
            " INSERT INTO GZS007 SELECT 'G' || i, 'X', '', 'A', 'P', 1, randomblob(400) FROM c");
    const std::string undo = (dir / "fix.undo").string();
    ASSERT_EQ(runProcess({hostPath().string(), "--undo-file", undo, pluginPath().string(), db.path().string()}).exitCode,
              0);
    db.exec("VACUUM");  // the blobs the revert puts back no longer fit
    const std::string full =
        "sqlite:Database=" + db.path().string() + ";MaxPageCount=" + std::to_string(db.count("PRAGMA page_count"));
    const std::string corrected = dumpDatabase(db.path());

    const ProcessResult revert = runProcess({hostPath().string(), "--revert", undo, full});

    EXPECT_EQ(revert.exitCode, 1) << revert.out << revert.err;
    EXPECT_EQ(revert.err.rfind("database or disk is full\n", 0), 0u) << revert.err;
    EXPECT_NE(reportField(revert.out, "outcome").find("rolled back, the database is unchanged"), std::string::npos)
        << revert.out;
    EXPECT_EQ(dumpDatabase(db.path()), corrected);
}

// --show-undo needs no database: the header and the rows it would
// restore, in text and in JSON.
TEST_F(UndoFixture, ShowUndoPrintsWhatTheFileHolds) {
    const ProcessResult text = showUndo(undo);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(reportField(text.out, "format"), "2");
    EXPECT_NE(reportField(text.out, "origin").find(" by editdb-host "), std::string::npos) << text.out;
    EXPECT_NE(reportField(text.out, "table").find("GZS007: GUID TEXT (key 1), GZS007002 TEXT"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nrows to restore (2)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  GZS007 [GUID='" + std::string(kTargetGuid) + "']  GZS007006: 0 -> 7, SSSS014: -1 -> 0\n"),
              std::string::npos)
        << text.out;

    const ProcessResult asJson = showUndo(undo, true);
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    const json report = json::parse(asJson.out);
    EXPECT_EQ(report["format"], 2);
    EXPECT_EQ(report["origin"]["database"], db.path().string());
    EXPECT_EQ(report["tables"].size(), 2u);
    EXPECT_EQ(report["record"]["rows"].size(), 2u);
}

}  // namespace
