// editdb-host recording what a correction changes, on real SQLite files:
// the rows in the report and in the JSON report, the undo file and its
// revert, the backup, and every refusal, each of which leaves the database
// as it was.

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>

using namespace testsupport;
using nlohmann::json;

namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{kOtherGuid, kGroup, "B", kParent, 1, 0};
const Row kFlagged{"G-flag", "X", "A", "P", 2, 0};

class HostRecord : public ::testing::Test {
protected:
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kKeyedGzs007Schema};

    void SetUp() override { db.insert({kTarget, kOther, kFlagged}); }

    ProcessResult host(std::vector<std::string> arguments, bool withPlugin = true) const {
        if (withPlugin) arguments.push_back(pluginPath().string());
        arguments.push_back(db.path().string());
        arguments.insert(arguments.begin(), hostPath().string());
        return runProcess(arguments);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

// A changed row as a test sees it: table, key, and each changed column's
// values before and after, as SQL literals.
using RowChange = std::map<std::string, std::pair<std::string, std::string>>;
using RecordRows = std::map<std::pair<std::string, std::string>, RowChange>;

RecordRows rowsOf(const json& record) {
    RecordRows rows;
    for (const json& row : record.at("rows")) {
        std::string key;
        for (const auto& [name, literal] : row.at("key").items()) key += name + "=" + literal.get<std::string>() + ";";
        RowChange& change = rows[{row.at("table").get<std::string>(), key}];
        for (const json& column : row.at("columns")) {
            const auto text = [](const json& value) { return value.is_null() ? "(none)" : value.get<std::string>(); };
            change[column.at("name").get<std::string>()] = {text(column.at("before")), text(column.at("after"))};
        }
    }
    return rows;
}

std::string literal(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "NULL"; }
std::string literal(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "NULL"; }

// What changed between two states of GZS007, read from the table itself.
RecordRows difference(const std::vector<Row>& before, const std::vector<Row>& after) {
    RecordRows rows;
    for (std::size_t i = 0; i < before.size(); ++i) {
        RowChange change;
        const auto compare = [&](const char* name, const auto& old, const auto& now) {
            if (old != now) change[name] = {literal(old), literal(now)};
        };
        compare("GZS007002", before[i].gzs007002, after[i].gzs007002);
        compare("GZS007004", before[i].gzs007004, after[i].gzs007004);
        compare("GZS007005", before[i].gzs007005, after[i].gzs007005);
        compare("GZS007006", before[i].gzs007006, after[i].gzs007006);
        compare("SSSS014", before[i].ssss014, after[i].ssss014);
        if (!change.empty()) rows[{"GZS007", "GUID=" + literal(before[i].guid) + ";"}] = change;
    }
    return rows;
}

// Seeded tables around the correction's values: what a dry run lists is
// exactly what the real run then changes, and its undo file and revert give
// the database back byte for byte.
TEST_F(HostRecord, DryRunListsWhatTheRunChangesAndRevertGivesItBack) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir seedDir;
        SqliteFile table{seedDir / "gzs007.db", kKeyedGzs007Schema};
        std::mt19937 random(seed);
        const auto pick = [&](std::vector<std::optional<std::string>> values) {
            return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
        };
        std::vector<Row> rows;
        std::set<std::string> guids;
        for (int i = 0, count = static_cast<int>(random() % 9); i < count; ++i) {
            const std::string guid = *pick({std::string(kTargetGuid), std::string(kOtherGuid), "G" + std::to_string(i)});
            if (!guids.insert(guid).second) continue;
            const auto number = [&](std::vector<std::optional<std::int64_t>> values) {
                return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
            };
            rows.push_back(Row{guid, pick({std::string(kGroup), "X", std::nullopt}), pick({"A", "B", "a", std::nullopt}),
                               pick({std::string(kParent), "P"}), number({0, 1, 7, std::nullopt}),
                               number({0, -1, std::nullopt})});
        }
        table.insert(rows);
        const std::string connection = table.path().string();
        const std::string undo = (seedDir / "undo").string();
        const std::string original = dumpDatabase(table.path());

        const ProcessResult dryRun =
            runProcess({hostPath().string(), "--json", "--dry-run", pluginPath().string(), connection});
        ASSERT_EQ(dryRun.exitCode, 0) << dryRun.err;
        ASSERT_EQ(dumpDatabase(table.path()), original);
        const ProcessResult run = runProcess(
            {hostPath().string(), "--json", "--rows", "--undo-file", undo, pluginPath().string(), connection});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;

        const RecordRows listed = rowsOf(json::parse(dryRun.out).at("record"));
        RecordRows gzs007Listed;
        for (const auto& [key, change] : listed)
            if (key.first == "GZS007") gzs007Listed[key] = change;
        EXPECT_EQ(gzs007Listed, difference(rows, table.rows()));
        EXPECT_EQ(rowsOf(json::parse(run.out).at("record")), listed) << "the real run lists the same rows";

        const ProcessResult revert = runProcess({hostPath().string(), "--revert", undo, connection});
        ASSERT_EQ(revert.exitCode, 0) << revert.err << revert.out;
        EXPECT_EQ(dumpDatabase(table.path()), original);
    }
}

// Where the run has a complete record, the outcome tells the rows the
// statements matched (the database's counts) from the rows whose values
// changed (the record): the flag update matches the target and G-flag, the
// last update the target once more, and a second run matches the same rows
// and changes none. Where both agree, or without a complete record (a
// table without a primary key), the count is said once.
struct CountCase {
    const char* name;
    std::vector<std::string> options;
    std::string schema;
    bool flagSkipsTarget;  // the target is not one the flag update matches
    const char* first;
    const char* second;
};

class HostRecordCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(HostRecordCounts, OutcomeTellsRowsMatchedFromRowsChanged) {
    const CountCase& count = GetParam();
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", count.schema};
    db.insert({count.flagSkipsTarget ? target(7, "B") : kTarget, kOther, kFlagged});
    std::vector<std::string> arguments{hostPath().string()};
    arguments.insert(arguments.end(), count.options.begin(), count.options.end());
    arguments.insert(arguments.end(), {pluginPath().string(), db.path().string()});

    const ProcessResult first = runProcess(arguments);
    const ProcessResult second = runProcess(arguments);

    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(reportField(first.out, "outcome"), count.first) << first.out;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(reportField(second.out, "outcome"), count.second) << second.out;
}

const std::string kUnaudited = std::string(kKeyedGzs007Schema) + "DROP TRIGGER audit_reset;";

INSTANTIATE_TEST_SUITE_P(
    Runs, HostRecordCounts,
    ::testing::Values(
        CountCase{"Rows", {"--rows"}, kUnaudited, false, "applied: 3 rows matched, 2 changed",
                  "applied: 3 rows matched, 0 changed: they already held these values"},
        CountCase{"RowsInTransaction", {"--rows", "--transaction"}, kUnaudited, false,
                  "applied and committed: 3 rows matched, 2 changed",
                  "applied and committed: 3 rows matched, 0 changed: they already held these values"},
        CountCase{"DryRun", {"--dry-run"}, kUnaudited, false,
                  "dry run, rolled back: 3 rows matched, 2 changed; the database is unchanged",
                  "dry run, rolled back: 3 rows matched, 2 changed; the database is unchanged"},
        CountCase{"CountsAgree", {"--rows"}, kUnaudited, true, "applied: 2 rows changed",
                  "applied: 2 rows matched, 0 changed: they already held these values"},
        // The audit trigger's row is in the record, and in no statement's count.
        CountCase{"TriggerChangesMore", {"--rows"}, kKeyedGzs007Schema, true, "applied: 2 rows matched, 3 changed",
                  "applied: 2 rows matched, 1 changed"},
        CountCase{"IncompleteRecord", {"--rows"}, kGzs007Schema, false, "applied: 3 rows changed",
                  "applied: 3 rows changed"},
        CountCase{"NoRecord", {}, kUnaudited, false, "applied: 3 rows changed", "applied: 3 rows changed"}),
    CaseName());

// A failure part-way tells the counts of what stays applied the same way:
// the flag update matched two rows that were flagged already.
TEST(HostRecordCountsOnFailure, WhatStaysAppliedIsCountedBothWays) {
    TempDir dir;
    SqliteFile db{dir / "gzs007.db", kUnaudited + refusingTrigger("GZS007006", "GZS007006 is locked")};
    db.insert({withFlag(kTarget, -1), kOther, withFlag(kFlagged, -1)});

    const ProcessResult result = runProcess({hostPath().string(), "--rows", pluginPath().string(), db.path().string()});

    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(reportField(result.out, "outcome"),
              "failed at statement 3: GZS007006 is locked; not rolled back: the statements before it stay applied (2 "
              "rows matched, 0 changed: they already held these values)")
        << result.out;
}

// Taking the record is a step of the report, with its time, before the
// host ends its transaction; a run without a record has no such step.
TEST_F(HostRecord, RecordingTheRowsIsAStepOfTheReport) {
    for (const bool recording : {true, false}) {
        std::vector<std::string> options{"--transaction"};
        if (recording) options.push_back("--rows");
        const std::vector<std::string> table = reportTable(host(options).out);
        ASSERT_GE(table.size(), 2u);
        EXPECT_EQ(table.back().substr(table.back().size() - 8), "(commit)");
        const std::regex step(R"( +[0-9.]+ m?s  \(record changed rows\))");
        EXPECT_EQ(std::regex_match(table[table.size() - 2], step), recording) << table[table.size() - 2];
    }
}

// The inverse of each change: an update back, an inserted row deleted.
TEST_F(HostRecord, RevertReportsTheRowsRestored) {
    const std::string undo = file("fix.undo");
    ASSERT_EQ(host({"--undo-file", undo}).exitCode, 0);

    const ProcessResult revert = host({"--revert", undo}, false);

    EXPECT_EQ(revert.exitCode, 0) << revert.err;
    EXPECT_EQ(reportField(revert.out, "undo file"), undo);
    EXPECT_EQ(reportField(revert.out, "outcome"), "reverted and committed: 3 rows restored");
    for (const char* line :
         {"  GZS007 [GUID='A520000000000000GZU011011_013']  GZS007006: 0 -> 7, SSSS014: -1 -> 0",
          "  GZS007 [GUID='G-flag']  SSSS014: -1 -> 0",
          "  audit [id=1]  deleted: id: 1, guid: 'A520000000000000GZU011011_013', what: 'reset'"})
        EXPECT_NE(revert.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << revert.out;
    EXPECT_EQ(db.rows(), (std::vector<Row>{kTarget, kOther, kFlagged}));
    EXPECT_EQ(db.count("SELECT count(*) FROM audit"), 0);
}

// A revert is refused, as a run is, for a connection string it cannot
// use: a usage error, with nothing applied.
TEST_F(HostRecord, RevertWithAnUnusableConnectionStringIsAUsageError) {
    const std::string undo = file("fix.undo");
    ASSERT_EQ(host({"--undo-file", undo}).exitCode, 0);
    const std::string corrected = dumpDatabase(db.path());
    for (const auto& [setting, message] :
         {std::pair<std::string, std::string>{"BusyTimout=3",
                                              "unknown setting 'BusyTimout' (known: Database, BusyTimeout, MaxPageCount)"},
          {"BusyTimeout=soon", "BusyTimeout must be a whole number of milliseconds: soon"}}) {
        const ProcessResult revert =
            runProcess({hostPath().string(), "--revert", undo, "sqlite:Database=" + db.path().string() + ";" + setting});
        EXPECT_EQ(revert.exitCode, 2) << revert.err;
        EXPECT_EQ(revert.err, "editdb-host: " + message + "\nTry 'editdb-host --help'.\n");
        EXPECT_EQ(revert.out, "");
    }
    EXPECT_EQ(dumpDatabase(db.path()), corrected);
}

struct ConflictCase {
    const char* name;
    const char* setup;        // run before the correction, or nullptr
    const char* changeSince;  // run after the correction, before the revert
    const char* conflictLine;
};

class HostRevertConflict : public HostRecord, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(HostRevertConflict, AbortsWithNothingApplied) {
    if (GetParam().setup) db.exec(GetParam().setup);
    const std::string undo = file("fix.undo");
    ASSERT_EQ(host({"--undo-file", undo}).exitCode, 0);
    db.exec(GetParam().changeSince);
    const std::string changed = dumpDatabase(db.path());

    const ProcessResult revert = host({"--revert", undo}, false);

    EXPECT_EQ(revert.exitCode, 1) << revert.out;
    EXPECT_NE(revert.out.find("\nconflicts (1)\n" + std::string(GetParam().conflictLine) + "\n"), std::string::npos)
        << revert.out;
    EXPECT_NE(reportField(revert.out, "outcome").find("rolled back, the database is unchanged"), std::string::npos)
        << revert.out;
    EXPECT_EQ(dumpDatabase(db.path()), changed);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostRevertConflict,
    ::testing::Values(
        ConflictCase{"RowChangedSince", nullptr, "UPDATE GZS007 SET SSSS014 = 5 WHERE GUID = 'G-flag'",
                     "  GZS007 [GUID='G-flag']  changed since"},
        ConflictCase{"RowGone", nullptr, "DELETE FROM GZS007 WHERE GUID = 'G-flag'", "  GZS007 [GUID='G-flag']  gone"},
        ConflictCase{"InsertedRowChanged", nullptr, "UPDATE audit SET what = 'seen'", "  audit [id=1]  changed since"},
        // The correction's trigger deletes a row, which the revert would put back.
        ConflictCase{"DeletedRowBackSince",
                     "INSERT INTO audit VALUES (99, 'x', 'old'); CREATE TRIGGER purge AFTER UPDATE OF SSSS014 ON GZS007"
                     " WHEN NEW.GUID = 'G-flag' BEGIN DELETE FROM audit WHERE id = 99; END;",
                     "INSERT INTO audit VALUES (99, 'y', 'new')", "  audit [id=99]  already there"}),
    CaseName());

struct RefusalCase {
    const char* name;
    std::vector<std::string> options;  // "@dir/" stands for the test's folder
    const char* setup;                 // SQL run first, or nullptr
    int exitCode;
    const char* messagePart;           // on standard error
};

class HostRecordRefusal : public HostRecord, public ::testing::WithParamInterface<RefusalCase> {};

// Nothing is changed, and no undo file is left behind.
TEST_P(HostRecordRefusal, LeavesTheDatabaseAsItWas) {
    const RefusalCase& c = GetParam();
    if (c.setup) db.exec(c.setup);
    std::ofstream(file("taken")) << "already here\n";
    const std::string before = dumpDatabase(db.path());
    std::vector<std::string> arguments;
    for (std::string option : c.options) {
        if (option.rfind("@dir/", 0) == 0) option = file(option.substr(5));
        arguments.push_back(option);
    }
    const bool reverting = std::find(arguments.begin(), arguments.end(), "--revert") != arguments.end();

    const ProcessResult result = host(arguments, !reverting);

    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.err.find(c.messagePart), std::string::npos) << result.err;
    EXPECT_EQ(dumpDatabase(db.path()), before);
    EXPECT_FALSE(std::filesystem::exists(file("new.undo")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRecordRefusal,
    ::testing::Values(
        RefusalCase{"TableWithoutPrimaryKey", {"--undo-file", "@dir/new.undo"},
                    "CREATE TABLE plain AS SELECT * FROM GZS007; DROP TABLE GZS007; ALTER TABLE plain RENAME TO GZS007;",
                    1, "no undo file: the rows of GZS007 cannot be recorded, as it has no declared primary key"},
        RefusalCase{"RowWithNullKey", {"--undo-file", "@dir/new.undo"},
                    "INSERT INTO GZS007 (GUID, GZS007004) VALUES (NULL, 'A')", 1,
                    "no undo file: the rows of GZS007 cannot be recorded, as it holds rows whose primary key is NULL"},
        RefusalCase{"UndoFileUnwritable", {"--undo-file", "@dir/missing-folder/new.undo"}, nullptr, 1,
                    "no undo file: cannot write the undo file"},
        RefusalCase{"UndoFileExists", {"--undo-file", "@dir/taken"}, nullptr, 2, "exists already: it is never overwritten"},
        RefusalCase{"BackupFileExists", {"--backup", "@dir/taken"}, nullptr, 2, "exists already: it is never overwritten"},
        RefusalCase{"UndoFileAndBackupOneFile", {"--undo-file", "@dir/new.undo", "--backup", "@dir/./new.undo"}, nullptr, 2,
                    "--undo-file and --backup name the same file"},
        RefusalCase{"UndoInADryRun", {"--dry-run", "--undo-file", "@dir/new.undo"}, nullptr, 2,
                    "--undo-file and --dry-run"},
        RefusalCase{"RevertOfAnotherFile", {"--revert", "@dir/taken"}, nullptr, 2,
                    "is not a valid undo file: it does not start as one does"},
        RefusalCase{"BackupIntoAMissingFolder", {"--backup", "@dir/missing-folder/copy.db"}, nullptr, 1,
                    "cannot create the backup file"}),
    CaseName());

// What the connection's provider does not offer (an ODBC connection: a
// backup, and applying an SQLite changeset) is refused once it is open,
// before anything is sent: exit status 2, the option named, and the
// database as it was, through a real ODBC connection (the SQLite3 driver)
// on the very file an sqlite: connection records and backs up.
TEST_F(HostRecord, OptionsTheProviderDoesNotOfferAreRefusedWithNothingRun) {
    const ProcessResult recorded = host({"--undo-file", file("run.undo")});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::string before = dumpDatabase(db.path());
    const std::string odbc = "odbc:Driver={SQLite3};Database=" + driverPath(db.path());
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::string backup =
        "--backup needs a backup of the whole database, which an odbc: connection does not offer; nothing was run";
    const Case cases[] = {
        {{"--revert", file("run.undo")},
         "--revert: the undo file holds an SQLite changeset, which an odbc: connection cannot apply (its record is of "
         "kind ODBC rows); nothing was run"},
        {{"--revert", file("run.undo"), "--backup", file("copy.db")}, backup},
        {{"--backup", file("copy.db"), pluginPath().string()}, backup},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{hostPath().string()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(odbc);
        const ProcessResult result = runProcess(arguments);
        EXPECT_EQ(result.exitCode, 2) << c.options[0] << ": " << result.err;
        EXPECT_NE(result.err.find("editdb-host: " + c.message + "\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "") << c.options[0];
        EXPECT_EQ(dumpDatabase(db.path()), before) << c.options[0];
        EXPECT_FALSE(std::filesystem::exists(file("new.undo")));
        EXPECT_FALSE(std::filesystem::exists(file("copy.db")));
    }
}

// A dry run over ODBC lists what its record holds, and names what it could
// not list: here a table with a trigger, whose changes the record cannot
// see whole. No warning that rows are missing: the record says which.
TEST_F(HostRecord, DryRunOverOdbcNamesWhatItCouldNotList) {
    const std::string before = dumpDatabase(db.path());
    const ProcessResult result = runProcess({hostPath().string(), "--dry-run", "--json", pluginPath().string(),
                                             "odbc:Driver={SQLite3};Database=" + driverPath(db.path())});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json report = json::parse(result.out);
    EXPECT_FALSE(report.at("statements").empty()) << result.out;
    EXPECT_EQ(report.at("warnings"), json::array()) << result.out;
    const json& record = report.at("record");
    ASSERT_FALSE(record.is_null()) << result.out;
    EXPECT_EQ(record.at("rows"), json::array()) << result.out;
    ASSERT_EQ(record.at("not_recorded").size(), 1u) << result.out;
    EXPECT_EQ(record.at("not_recorded")[0].at("table"), "GZS007") << result.out;
    EXPECT_NE(record.at("not_recorded")[0].at("reason").get<std::string>().find("trigger"), std::string::npos)
        << result.out;
    EXPECT_EQ(dumpDatabase(db.path()), before);
}

// The copy is taken before anything is sent: it holds the rows of before,
// and passes SQLite's integrity check as a file of its own.
TEST_F(HostRecord, BackupHoldsTheRowsOfBefore) {
    const std::string before = dumpDatabase(db.path());
    const ProcessResult result = host({"--backup", file("copy.db")});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(dumpDatabase(db.path()), before);
    EXPECT_EQ(dumpDatabase(file("copy.db")), before);
    const SqliteDatabase copy = openSqlite(file("copy.db"), SQLITE_OPEN_READONLY);
    EXPECT_EQ(firstColumn(copy.get(), "PRAGMA integrity_check"), "ok");
}

// The JSON report holds what the printed one shows, and every row where
// the printed one stops after twenty a table.
TEST_F(HostRecord, JsonReportMatchesThePrintedOne) {
    std::vector<Row> many;
    for (int i = 0; i < 25; ++i) many.push_back(Row{"G-many-" + std::to_string(i), "X", "A", "P", 1, 0});
    db.insert(many);

    const ProcessResult text = host({"--dry-run"});
    const ProcessResult jsonRun = host({"--dry-run", "--json"});

    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.err;
    const json report = json::parse(jsonRun.out);
    EXPECT_EQ(report.at("program"), "editdb-host");
    EXPECT_EQ(report.at("exit_status"), 0);
    EXPECT_EQ(report.at("outcome").get<std::string>(), reportField(text.out, "outcome"));
    EXPECT_EQ(report.at("connection").get<std::string>(), reportField(text.out, "connection"));
    EXPECT_EQ(report.at("mode").get<std::string>(), reportField(text.out, "mode"));
    EXPECT_TRUE(std::regex_match(report.at("started").get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    const std::vector<std::string> table = reportTable(text.out);
    ASSERT_EQ(report.at("statements").size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const json& statement = report.at("statements")[i];
        std::string shown = statement.at("text").get<std::string>();
        shown = std::regex_replace(shown, std::regex("\r\n"), R"(\r\n)");
        EXPECT_EQ(table[i].substr(table[i].size() - shown.size()), shown);
        EXPECT_GE(statement.at("microseconds").get<long long>(), 0);
    }
    EXPECT_EQ(report.at("statements")[1].at("rows"), 27) << "25 and the flagged and target rows";
    EXPECT_EQ(report.at("statements")[2].at("query"), true);
    // GZS007: 27 rows, and the audit row the trigger inserted.
    EXPECT_EQ(report.at("record").at("rows").size(), 28u);
    EXPECT_NE(text.out.find("\nrows changed (28)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  ... and 7 more rows of GZS007\n"), std::string::npos) << text.out;
}

// An infinite real is listed as a literal that SQLite reads back as the
// same value, never as printf's "inf".
TEST_F(HostRecord, InfiniteRealsAreLiteralsSqliteReadsBack) {
    db.exec("INSERT INTO GZS007 (GUID, GZS007004, SSSS014) VALUES ('G-inf', 'A', 9e999), ('G-minus-inf', 'A', -9e999)");

    const ProcessResult result = host({"--dry-run", "--json"});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json report = json::parse(result.out);
    int checked = 0;
    for (const json& row : report["record"]["rows"]) {
        if (row["table"] != "GZS007") continue;
        const std::string key = row["key"]["GUID"];
        if (key.find("inf") == std::string::npos) continue;
        const std::string before = row["columns"][0]["before"];
        EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE GUID = " + key + " AND SSSS014 = " + before), 1) << before;
        ++checked;
    }
    EXPECT_EQ(checked, 2) << result.out;
}

// The database's message in the outcome: escaped where it is printed,
// kept as it came in the JSON report (a byte that is not UTF-8 as U+FFFD),
// where JSON's own escapes keep it off the terminal.
TEST_F(HostRecord, OutcomeIsEscapedInPrintAndPlainInJson) {
    db.exec("CREATE TRIGGER refuse BEFORE UPDATE OF SSSS014 ON GZS007 BEGIN"
            " SELECT RAISE(ABORT, 'bad\x1b\xff\u202e" "end'); END;");

    const ProcessResult printed = host({"--transaction"});
    const ProcessResult asJson = host({"--transaction", "--json"});

    EXPECT_EQ(printed.exitCode, 1);
    EXPECT_EQ(reportField(printed.out, "outcome"),
              "failed at statement 1: bad\\x1b\\xff\\u{202e}end; rolled back, the database is unchanged");
    EXPECT_EQ(printed.err.rfind("bad\\x1b\\xff\\u{202e}end\n", 0), 0u) << printed.err;
    EXPECT_EQ(json::parse(asJson.out)["outcome"],
              "failed at statement 1: bad\x1b\ufffd\u202eend; rolled back, the database is unchanged");
}

// Texts that are not plain reach the reader intact: the printed report
// writes whatever could steer a terminal as an escape, and each literal of
// the JSON report reads back in SQLite as the very value the row holds.
TEST_F(HostRecord, OddTextIsEscapedInPrintAndExactInJson) {
    struct OddText {
        const char* value;    // as SQL that makes it
        const char* literal;  // in the JSON report
        const char* printed;  // in the printed report
    };
    const OddText cases[] = {
        {"CAST(x'47ff' AS TEXT)", "CAST(x'47ff' AS TEXT)", "CAST(x'47ff' AS TEXT)"},        // not UTF-8
        {"CAST(x'47c080' AS TEXT)", "CAST(x'47c080' AS TEXT)", "CAST(x'47c080' AS TEXT)"},  // overlong
        {"CAST(x'470041' AS TEXT)", "CAST(x'470041' AS TEXT)", "CAST(x'470041' AS TEXT)"},  // a NUL
        {"'G' || char(0x202e, 0x9b, 27, 0x2066) || 'x'", "'G\u202e\u009b\x1b\u2066x'",
         "'G\\u{202e}\\u{009b}\\x1b\\u{2066}x'"},
    };
    for (const OddText& c : cases)
        db.exec(std::string("INSERT INTO GZS007 (GUID, GZS007002, GZS007004, GZS007005, GZS007006, SSSS014) VALUES (") +
                c.value + ", 'X', 'A', 'P', 1, 0)");

    const ProcessResult text = host({"--dry-run"});
    const ProcessResult jsonRun = host({"--dry-run", "--json"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.err;
    EXPECT_TRUE(std::all_of(text.out.begin(), text.out.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
        << "the printed report is ASCII here, every odd byte escaped";

    const json rows = json::parse(jsonRun.out).at("record").at("rows");
    for (const OddText& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NE(text.out.find(std::string("\n  GZS007 [GUID=") + c.printed + "]  SSSS014: 0 -> -1\n"), std::string::npos)
            << text.out;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const json& r) {
            return r.at("table") == "GZS007" && r.at("key").at("GUID").get<std::string>() == c.literal;
        });
        ASSERT_NE(row, rows.end()) << jsonRun.out;
        const std::string literal = row->at("key").at("GUID").get<std::string>();
        EXPECT_EQ(db.count("SELECT count(*) FROM GZS007 WHERE GUID = " + literal + " AND typeof(" + literal +
                           ") = 'text' AND GUID = " + c.value),
                  1);
    }
}

}  // namespace
