// editdb-host recording what a correction changes on the suite's MariaDB
// server, through ODBC: the rows of --rows and of a dry run, in the report
// and in JSON, the record's own reads among the steps, the undo file and
// its revert, and the refusals, each of which leaves the database as it
// was.

#include "Backends.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using nlohmann::json;

namespace providers {
namespace {

const Row kTarget{kTargetGuid, kGroup, "A", kParent, 7, 0};
const Row kOther{kOtherGuid, kGroup, "B", kParent, 1, 0};
const Row kFlagged{"G-flag", "X", "A", "P", 2, 0};

class HostServerRecord : public ::testing::Test {
protected:
    void SetUp() override {
        if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
        backend = std::make_unique<MariaDbBackend>();
        backend->insert({kTarget, kOther, kFlagged});
    }

    // Every value of every row, as the server holds it: equal only for the
    // same contents, key included.
    std::vector<Values> contents() const { return backend->query("SELECT * FROM GZS007 ORDER BY SEQ"); }

    ProcessResult host(std::vector<std::string> arguments, bool withPlugin = true) const {
        return hostOn(backend->connectionString(), std::move(arguments), withPlugin);
    }
    static ProcessResult hostOn(const std::string& connection, std::vector<std::string> arguments,
                                bool withPlugin = true) {
        if (withPlugin) arguments.push_back(pluginPath().string());
        arguments.push_back(connection);
        arguments.insert(arguments.begin(), hostPath().string());
        return runProcess(arguments);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }

    TempDir dir;
    std::unique_ptr<MariaDbBackend> backend;
};

// The correction's rows as the record lists them: SEQ is the key (the
// target is row 1, changed by both updates and listed once; the flagged
// row is row 3), the columns in the table's order.
const std::vector<std::string> kRowLines = {
    "  GZS007 [SEQ=1]  GZS007006: 7 -> 0, SSSS014: 0 -> -1",
    "  GZS007 [SEQ=3]  SSSS014: 0 -> -1",
};

bool contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The statements and steps of a JSON report, as the text report lists them.
std::vector<std::string> stepTexts(const json& report) {
    std::vector<std::string> texts;
    for (const json& statement : report.at("statements")) texts.push_back(statement.at("text").get<std::string>());
    return texts;
}

// --rows over ODBC runs in one transaction, which it commits; a dry run,
// with or without --rows, lists the same rows and leaves the table as it
// was. The record's reads stand beside the statements they served: a
// locking read before each UPDATE, a read by key after it, none for the
// probe's SELECT.
TEST_F(HostServerRecord, RowsAreListedInTextAndJson) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool applied;
    };
    const Case cases[] = {
        {"rows", {"--rows"}, true},
        {"dry run", {"--dry-run"}, false},
        {"dry run with rows", {"--dry-run", "--rows"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->exec("DELETE FROM GZS007");
        backend->exec("ALTER TABLE GZS007 AUTO_INCREMENT = 1");
        backend->insert({kTarget, kOther, kFlagged});
        const std::vector<Values> before = contents();

        const ProcessResult text = host(c.options);
        ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
        EXPECT_EQ(reportField(text.out, "mode"), c.applied
                                                     ? "one transaction: committed on success, rolled back on failure"
                                                     : "dry run: one transaction, always rolled back");
        EXPECT_FALSE(contains(text.out, "not listed")) << text.out;
        EXPECT_FALSE(contains(text.out, "keeps no record")) << text.out;
        EXPECT_TRUE(contains(text.out, "rows changed (2)")) << text.out;
        for (const std::string& line : kRowLines) EXPECT_TRUE(contains(text.out, line + "\n")) << text.out;
        if (c.applied) {
            EXPECT_NE(contents(), before);
            backend->exec("UPDATE GZS007 SET SSSS014 = 0, GZS007006 = 7 WHERE SEQ = 1");
            backend->exec("UPDATE GZS007 SET SSSS014 = 0 WHERE SEQ = 3");
        }
        ASSERT_EQ(contents(), before);

        std::vector<std::string> options = c.options;
        options.push_back("--json");
        const ProcessResult jsonRun = host(options);
        ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.out << jsonRun.err;
        const json report = json::parse(jsonRun.out);
        EXPECT_EQ(report.at("record").at("rows").size(), 2u) << jsonRun.out;
        EXPECT_EQ(report.at("record").at("not_recorded"), json::array());
        const json& first = report.at("record").at("rows").at(0);
        EXPECT_EQ(first.at("key"), json({{"SEQ", "1"}})) << jsonRun.out;
        EXPECT_EQ(first.at("columns"), json::parse(R"([{"name":"GZS007006","before":"7","after":"0"},
                                                          {"name":"SSSS014","before":"0","after":"-1"}])"));

        // The same steps in the same order as the text report's lines.
        const std::vector<std::string> textSteps = reportTable(text.out);
        const std::vector<std::string> steps = stepTexts(report);
        ASSERT_EQ(textSteps.size(), steps.size()) << text.out;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_TRUE(contains(textSteps[i], steps[i].substr(0, 40))) << textSteps[i] << " / " << steps[i];

        // Each UPDATE: its locking read just before it, its read by key
        // just after; the probe, a query, none.
        const auto at = [&](const std::string& start) {
            for (std::size_t i = 0; i < steps.size(); ++i)
                if (steps[i].rfind(start, 0) == 0) return i;
            return std::string::npos;
        };
        const std::size_t flag = at(kFlagUpdate), probe = at(kProbe), update = at(kTargetUpdate);
        ASSERT_TRUE(flag >= 1 && probe > flag && update > probe && update + 1 < steps.size()) << jsonRun.out;
        EXPECT_EQ(steps[flag - 1].rfind("(record: read before statement 1) SELECT ", 0), 0u) << steps[flag - 1];
        EXPECT_TRUE(contains(steps[flag - 1], "FOR UPDATE")) << steps[flag - 1];
        EXPECT_EQ(steps[flag + 1].rfind("(record: read after statement 1) SELECT ", 0), 0u) << steps[flag + 1];
        EXPECT_EQ(steps[probe - 1].rfind("(record: read after statement 1)", 0), 0u) << steps[probe - 1];
        EXPECT_EQ(steps[update - 1].rfind("(record: read before statement 3) SELECT ", 0), 0u);
        EXPECT_EQ(steps[update + 1].rfind("(record: read after statement 3) SELECT ", 0), 0u);
        for (const json& statement : report.at("statements"))
            if (statement.at("text").get<std::string>().rfind("(record: ", 0) == 0) {
                EXPECT_TRUE(statement.at("host_step").get<bool>());
                EXPECT_TRUE(statement.at("number").is_null());
            }
        if (c.applied) {
            backend->exec("UPDATE GZS007 SET SSSS014 = 0, GZS007006 = 7 WHERE SEQ = 1");
            backend->exec("UPDATE GZS007 SET SSSS014 = 0 WHERE SEQ = 3");
        }
        EXPECT_EQ(contents(), before);
    }
}

// The undo file written before the commit takes the table back to the very
// values it held, and --show-undo reads it without a database, naming the
// server and the database it came from.
TEST_F(HostServerRecord, UndoFileThenRevertRestoresTheTable) {
    const std::vector<Values> before = contents();
    const std::string undo = file("run.undo");
    const ProcessResult run = host({"--undo-file", undo});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<Values> corrected = contents();
    ASSERT_NE(corrected, before);

    const ProcessResult shown = runProcess({hostPath().string(), "--show-undo", undo});
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    EXPECT_TRUE(contains(reportField(shown.out, "origin"), "from database " + backend->database() + " on MariaDB"))
        << shown.out;
    EXPECT_TRUE(contains(shown.out, "rows to restore (2)")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "  GZS007 [SEQ=1]  GZS007006: 0 -> 7, SSSS014: -1 -> 0\n")) << shown.out;
    const ProcessResult shownJson = runProcess({hostPath().string(), "--show-undo", undo, "--json"});
    ASSERT_EQ(shownJson.exitCode, 0) << shownJson.err;
    const json document = json::parse(shownJson.out);
    EXPECT_EQ(document.at("payload"), "ODBC rows");
    EXPECT_EQ(document.at("origin").at("database"), backend->database());
    EXPECT_EQ(document.at("origin").at("server").at("name"), "MariaDB");
    EXPECT_TRUE(document.at("origin").at("identity").is_null());

    const ProcessResult revert = host({"--revert", undo}, false);
    ASSERT_EQ(revert.exitCode, 0) << revert.out << revert.err;
    EXPECT_TRUE(contains(revert.out, "rows restored (2)")) << revert.out;
    EXPECT_FALSE(contains(revert.out, "warning")) << revert.out;
    EXPECT_EQ(contents(), before);
}

// A row changed since the correction is a conflict: nothing of the revert
// stays, and the row is named. The same file on another database of the
// same server is applied, with a warning, where its rows fit.
TEST_F(HostServerRecord, RevertMeetsConflictsAndOtherDatabases) {
    const std::string undo = file("run.undo");
    ASSERT_EQ(host({"--undo-file", undo}).exitCode, 0);
    backend->exec("UPDATE GZS007 SET SSSS014 = 5 WHERE SEQ = 3");
    const std::vector<Values> changedSince = contents();

    const ProcessResult conflict = host({"--revert", undo}, false);
    EXPECT_EQ(conflict.exitCode, 1) << conflict.out << conflict.err;
    EXPECT_TRUE(contains(conflict.out, "conflicts (1)\n  GZS007 [SEQ=3]  changed since\n")) << conflict.out;
    EXPECT_EQ(contents(), changedSince);

    MariaDbBackend other;
    other.insert({kTarget, kOther, kFlagged});
    ASSERT_EQ(hostOn(other.connectionString(), {}).exitCode, 0);
    const ProcessResult elsewhere = hostOn(other.connectionString(), {"--revert", undo}, false);
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.out << elsewhere.err;
    EXPECT_TRUE(contains(elsewhere.err, "warning: the undo file was written from database " + backend->database()))
        << elsewhere.err;
    EXPECT_EQ(other.rows(), (std::vector<Row>{kTarget, kOther, kFlagged}));
}

// A table the record cannot follow (here: no primary key) leaves the rows
// unlisted, saying why, and refuses the undo file with nothing committed.
TEST_F(HostServerRecord, IncompleteRecordRefusesTheUndoFile) {
    backend->exec("ALTER TABLE GZS007 MODIFY SEQ INTEGER NOT NULL");
    backend->exec("ALTER TABLE GZS007 DROP PRIMARY KEY");
    const std::vector<Values> before = contents();

    const ProcessResult dryRun = host({"--dry-run"});
    EXPECT_EQ(dryRun.exitCode, 0) << dryRun.out << dryRun.err;
    EXPECT_TRUE(contains(dryRun.out, "  not listed: rows of GZS007, as ")) << dryRun.out;

    const std::string undo = file("run.undo");
    const ProcessResult run = host({"--undo-file", undo});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "editdb-host: no undo file: the rows of GZS007 cannot be recorded, as ")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(undo));
    EXPECT_EQ(contents(), before);
}

// A record means nothing to a connection of the other kind: refused before
// anything is applied, both ways round.
TEST_F(HostServerRecord, UndoFileOfTheOtherKindIsRefused) {
    SqliteFile sqlite(dir / "gzs007.db", kKeyedGzs007Schema);
    sqlite.insert({kTarget, kOther, kFlagged});
    const std::string sqliteUndo = file("sqlite.undo");
    ASSERT_EQ(hostOn(sqlite.path().string(), {"--undo-file", sqliteUndo}).exitCode, 0);
    const std::string serverUndo = file("server.undo");
    ASSERT_EQ(host({"--undo-file", serverUndo}).exitCode, 0);
    const std::vector<Values> server = contents();
    const std::vector<Row> sqliteRows = sqlite.rows();

    const ProcessResult onServer = host({"--revert", sqliteUndo}, false);
    EXPECT_EQ(onServer.exitCode, 2) << onServer.out << onServer.err;
    EXPECT_TRUE(contains(onServer.err, "the undo file holds an SQLite changeset, which an odbc: connection cannot "
                                       "apply"))
        << onServer.err;
    const ProcessResult onSqlite = hostOn(sqlite.path().string(), {"--revert", serverUndo}, false);
    EXPECT_EQ(onSqlite.exitCode, 2) << onSqlite.out << onSqlite.err;
    EXPECT_TRUE(contains(onSqlite.err, "which an sqlite: connection cannot apply")) << onSqlite.err;
    EXPECT_EQ(contents(), server);
    EXPECT_EQ(sqlite.rows(), sqliteRows);
}

}  // namespace
}  // namespace providers
