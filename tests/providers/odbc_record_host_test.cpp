// editdb-host recording what the correction changes over ODBC, on a
// MariaDB server and on SQLite through its ODBC driver: the rows a dry run
// lists are those the real run changes, as the table itself shows them;
// the undo file's revert gives every table back exactly; a refusal, or a
// conflict at the revert, leaves the database as it was; and two runs at
// once on one database leave a record that is right for the one that
// committed.

#include "RecordDatabases.h"

#include <editdb/dataaccess/DbConnection.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

using namespace testsupport;
using nlohmann::json;

namespace providers {
namespace {

// The host's JSON record in the tests' form (see recordRows).
RecordRows rowsOf(const json& report) {
    std::vector<dataaccess::ChangedRow> rows;
    const json& record = report.at("record");
    if (record.is_null()) return {};
    for (const json& row : record.at("rows")) {
        dataaccess::ChangedRow changed;
        changed.table = row.at("table").get<std::string>();
        for (const auto& [name, literal] : row.at("key").items()) changed.key.push_back({name, literal.get<std::string>()});
        for (const json& column : row.at("columns")) {
            const auto value = [](const json& v) {
                return v.is_null() ? dataaccess::SqlValue{} : dataaccess::SqlValue{true, v.get<std::string>()};
            };
            changed.columns.push_back({column.at("name").get<std::string>(), value(column.at("before")),
                                       value(column.at("after"))});
        }
        rows.push_back(std::move(changed));
    }
    return recordRows(rows);
}

// Rows around the correction's values, drawn from `seed`: guids that the
// correction names and others, flags set and not, NULLs.
std::vector<Row> randomGzs007Rows(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](const auto& values) { return values[random() % values.size()]; };
    using Text = std::vector<std::optional<std::string>>;
    using Number = std::vector<std::optional<std::int64_t>>;
    std::vector<Row> rows;
    std::set<std::string> guids;
    for (int i = 0, count = 2 + static_cast<int>(random() % 9); i < count; ++i) {
        const std::string guid = *pick(Text{kTargetGuid, kOtherGuid, "G" + std::to_string(i)});
        if (!guids.insert(guid).second) continue;
        rows.push_back(Row{guid, pick(Text{kGroup, "X", std::nullopt}), pick(Text{"A", "B", "a", std::nullopt}),
                           pick(Text{kParent, "P"}), pick(Number{0, 1, 7, std::nullopt}),
                           pick(Number{0, -1, std::nullopt})});
    }
    return rows;
}

ProcessResult host(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), hostPath().string());
    return runProcess(arguments);
}

class OdbcHostRecord : public ::testing::TestWithParam<RecordProvider> {
protected:
    void SetUp() override {
        if (GetParam().needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
    TempDir dir;
};

// Seeded tables around the correction's values: the dry run lists exactly
// the rows the real run changes, and those are the table's own difference
// from before to after; the revert of the undo file gives it back exactly.
TEST_P(OdbcHostRecord, DryRunListsWhatTheRunChangesAndRevertGivesItBack) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::unique_ptr<RecordDatabase> db = GetParam().make();
        const std::vector<Row> rows = randomGzs007Rows(seed);
        db->insert(rows);
        const std::string original = db->dump();
        const std::string undo = (dir / ("undo-" + std::to_string(seed))).string();

        const ProcessResult dryRun = host({"--dry-run", "--rows", "--json", pluginPath().string(), db->connectionString()});
        ASSERT_EQ(dryRun.exitCode, 0) << dryRun.out << dryRun.err;
        ASSERT_EQ(db->dump(), original) << "the dry run changed the database";
        const ProcessResult run =
            host({"--rows", "--json", "--undo-file", undo, pluginPath().string(), db->connectionString()});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

        const json dryReport = json::parse(dryRun.out);
        const json runReport = json::parse(run.out);
        EXPECT_EQ(dryReport.at("record").at("not_recorded"), json::array()) << dryRun.out;
        const RecordRows listed = rowsOf(dryReport);
        EXPECT_EQ(listed, gzs007Difference(*db, rows, db->rows()));
        EXPECT_EQ(rowsOf(runReport), listed) << "the real run lists the rows the dry run listed";

        const ProcessResult revert = host({"--revert", undo, db->connectionString()});
        ASSERT_EQ(revert.exitCode, 0) << revert.out << revert.err;
        EXPECT_EQ(db->dump(), original);
    }
}

// A revert that meets a row changed or gone since the run applies nothing:
// exit status 1, the rows named, the database as it was before the revert.
const Row kFlagRow{"G-flag", "X", "A", "P", 2, 0};

struct ConflictCase {
    const char* name;
    std::string change;  // made after the run, on the row the flag update changed
    const char* kind;    // as the report names the conflict
};

class OdbcRevertConflict : public ::testing::TestWithParam<std::tuple<RecordProvider, ConflictCase>> {};

TEST_P(OdbcRevertConflict, AbortsTheRevertAndChangesNothing) {
    const auto& [provider, conflict] = GetParam();
    if (provider.needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    const std::unique_ptr<RecordDatabase> db = provider.make();
    db->insert({Row{kTargetGuid, kGroup, "B", kParent, 7, 0}, Row{"G-flag", "X", "A", "P", 2, 0},
                Row{"G-keep", "X", "A", "P", 2, 0}});
    TempDir dir;
    const std::string undo = (dir / "undo").string();
    const ProcessResult run = host({"--undo-file", undo, pluginPath().string(), db->connectionString()});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    db->exec(conflict.change);
    const std::string beforeRevert = db->dump();

    const ProcessResult revert = host({"--json", "--revert", undo, db->connectionString()});

    EXPECT_EQ(revert.exitCode, 1) << revert.out << revert.err;
    EXPECT_EQ(db->dump(), beforeRevert);
    const json report = json::parse(revert.out);
    ASSERT_EQ(report.at("conflicts").size(), 1u) << revert.out;
    EXPECT_EQ(report.at("conflicts").at(0).at("kind"), conflict.kind);
    const json& row = report.at("conflicts").at(0).at("row");
    std::vector<std::string> key;
    for (const auto& [name, literal] : row.at("key").items()) key.push_back(name + "=" + literal.get<std::string>());
    EXPECT_EQ(keyText(key), db->gzs007Key(kFlagRow, 1)) << "the conflict names the row: " << revert.out;
}

INSTANTIATE_TEST_SUITE_P(
    Providers, OdbcRevertConflict,
    ::testing::Combine(::testing::Values(kRecordMariaDb, kRecordSqliteOdbc),
                       ::testing::Values(ConflictCase{"Changed", "UPDATE GZS007 SET SSSS014 = 5 WHERE GUID = 'G-flag'",
                                                      "changed since"},
                                         ConflictCase{"Gone", "DELETE FROM GZS007 WHERE GUID = 'G-flag'", "gone"})),
    RecordProviderName());

INSTANTIATE_TEST_SUITE_P(Providers, OdbcHostRecord, ::testing::Values(kRecordMariaDb, kRecordSqliteOdbc),
                         RecordProviderName());

// What the record cannot follow on MariaDB refuses the undo file: the
// database unchanged, no file left. MyISAM most of all, since no rollback
// undoes a statement that reached it.
struct RefusalCase {
    const char* name;
    const char* setup;
};

class MariaDbRecordRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    }
};

TEST_P(MariaDbRecordRefusal, LeavesTheDatabaseUnchangedAndWritesNoUndoFile) {
    const std::unique_ptr<RecordDatabase> db = makeMariaDbDatabase();
    db->insert({Row{kTargetGuid, kGroup, "A", kParent, 7, 0}, Row{"G-flag", "X", "A", "P", 2, 0}});
    db->exec(GetParam().setup);
    const std::string original = db->dump();
    TempDir dir;
    const std::filesystem::path undo = dir / "undo";

    const ProcessResult run = host({"--undo-file", undo.string(), pluginPath().string(), db->connectionString()});

    EXPECT_TRUE(run.exitCode == 1 || run.exitCode == 2) << run.exitCode << "\n" << run.out << run.err;
    EXPECT_EQ(db->dump(), original) << run.out << run.err;
    EXPECT_FALSE(std::filesystem::exists(undo));
    EXPECT_NE((run.out + run.err).find("GZS007"), std::string::npos) << "the refusal names the table:\n"
                                                                     << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MariaDbRecordRefusal,
    ::testing::Values(RefusalCase{"NoPrimaryKey", "ALTER TABLE GZS007 MODIFY SEQ INTEGER NOT NULL, DROP PRIMARY KEY"},
                      RefusalCase{"Trigger", "CREATE TRIGGER stamp BEFORE UPDATE ON GZS007 FOR EACH ROW "
                                             "SET NEW.GZS007003 = 'stamped'"},
                      RefusalCase{"MyIsam", "ALTER TABLE GZS007 ENGINE=MyISAM"}),
    CaseName());

// Two runs on one database at once: each run is one transaction whose
// locking reads keep the other's out. A third connection holds a row both
// must read until both wait for it, so that they surely overlap; then
// whichever gets the rows first changes and records them, and the other
// either waits for its commit and finds nothing left to change, or fails
// cleanly with nothing changed. The undo file of the first gives the table
// back.
TEST(MariaDbRecordTwoRuns, OneWaitsOrFailsAndTheRecordOfTheCommittedOneIsRight) {
    if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::unique_ptr<RecordDatabase> db = makeMariaDbDatabase();
        std::vector<Row> rows = randomGzs007Rows(seed);
        rows.push_back(kFlagRow);  // something to change in every seed
        db->insert(rows);
        const std::string original = db->dump();
        TempDir dir;
        const std::string undo[2] = {(dir / "undo-0").string(), (dir / "undo-1").string()};
        dataaccess::DbConnection holder(db->connectionString());
        holder.BeginTrans();
        holder.Execute(u"UPDATE GZS007 SET SSSS014 = 9 WHERE GUID = 'G-flag'");

        std::unique_ptr<ChildProcess> runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i] = std::make_unique<ChildProcess>(
                std::vector<std::string>{hostPath().string(), "--json", "--rows", "--undo-file", undo[i],
                                         pluginPath().string(), db->connectionString()},
                ChildOutput::Separate);
        // Both runs' locking reads wait for the held row (the server shows
        // them running in this database's sessions) before it is let go.
        const auto bothWait = [&] {
            return db->query("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE()"
                             " AND INFO LIKE '%FOR UPDATE'") == std::vector<Values>{{std::string("2")}};
        };
        // Two hosts connecting and describing the table take a while on a
        // loaded machine; the server's lock wait (50 s) outlasts this.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        bool waited = false;
        while (!waited && std::chrono::steady_clock::now() < deadline) {
            waited = bothWait();
            if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(waited) << "the runs never both waited for the held row";
        holder.RollbackTrans();
        ProcessResult results[2];
        for (int i = 0; i < 2; ++i) {
            results[i].out = runs[i]->readAll();
            results[i].err = runs[i]->errors();
            results[i].exitCode = runs[i]->wait();
        }

        const RecordRows changed = gzs007Difference(*db, rows, db->rows());
        ASSERT_FALSE(changed.empty());
        int committedWithRows = -1;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE("run " + std::to_string(i));
            const ProcessResult& result = results[i];
            if (result.exitCode != 0) {
                // Failed: it says it was rolled back, and left no undo file.
                EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
                EXPECT_NE(result.out.find("rolled back"), std::string::npos) << result.out << result.err;
                EXPECT_FALSE(std::filesystem::exists(undo[i]));
                continue;
            }
            const RecordRows recorded = rowsOf(json::parse(result.out));
            if (recorded.empty()) continue;  // it waited, and found the rows changed already
            EXPECT_EQ(committedWithRows, -1) << "both runs recorded changes";
            committedWithRows = i;
            EXPECT_EQ(recorded, changed);
        }
        ASSERT_NE(committedWithRows, -1) << "neither run recorded the change\n"
                                         << results[0].out << results[0].err << results[1].out << results[1].err;
        const ProcessResult revert = host({"--revert", undo[committedWithRows], db->connectionString()});
        ASSERT_EQ(revert.exitCode, 0) << revert.out << revert.err;
        EXPECT_EQ(db->dump(), original);
    }
}

}  // namespace
}  // namespace providers
