// The report, printed and as JSON, built from the values of a run: what
// the run sent, what it recorded and how it ended, its outcome decided
// from what happened. No database and no process: the values are the
// report's whole input.

#include "JsonReport.h"
#include "Outcome.h"
#include "Report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <sstream>
#include <string>

namespace {

using namespace editdb::host;
using std::chrono::microseconds;
using Json = nlohmann::json;

// A sent statement with a row count. A count of -1 together with failed set prints as "failed" in
// the rows column and as null rows in the JSON.
ReportLine statement(std::string text, std::int64_t rows, microseconds elapsed, bool failed = false) {
    return ReportLine{std::move(text), true, false, rows, elapsed, failed};
}
// A query has no row count: the -1 prints as "query" in the rows column and as null in the JSON,
// and its third field makes the JSON's "query" true.
ReportLine query(std::string text, microseconds elapsed) {
    return ReportLine{std::move(text), true, true, -1, elapsed, false};
}
ReportLine hostStep(std::string name, microseconds elapsed, bool failed = false) {
    return ReportLine::hostStep(std::move(name), elapsed, failed);
}

// The key value keeps its SQL quotes, so the report prints [GUID='13'] and the JSON holds the
// string "'13'".
dataaccess::ChangedRow updatedRow(std::string guid, std::string column, std::string before, std::string after) {
    dataaccess::ChangedRow row;
    row.table = "GZS007";
    row.key = {{"GUID", "'" + guid + "'"}};
    row.columns = {{std::move(column), {true, std::move(before)}, {true, std::move(after)}}};
    return row;
}

// Builds the shared dry-run report from header fields, five lines and two recorded rows. The JSON
// turns each header label into a key with its space or hyphen made an underscore, for example
// "plug-in" becomes "plug_in" and, later, "undo file" becomes "undo_file".
Report dryRunReport() {
    Report report({{"plug-in", "libgzs007fix.so"},
                   {"connection", "gzs007.db"},
                   {"mode", "dry run: one transaction, always rolled back"}});
    report.add(hostStep("(begin transaction)", microseconds(70)));
    report.add(statement(" update GZS007 set SSSS014=-1 where GZS007004='A'", 3, microseconds(205)));
    report.add(query(" Select * from GZS007\r\n", microseconds(20)));
    report.add(statement(" update GZS007 set GZS007006=0 where [GUID]='13'", 1, microseconds(15)));
    report.add(hostStep("(rollback)", microseconds(33)));
    dataaccess::ChangeSet changes;
    // Rows are printed in the order given here, 13 before 15, not sorted.
    changes.rows = {updatedRow("13", "GZS007006", "1", "0"), updatedRow("15", "SSSS014", "0", "-1")};
    report.setRows("rows changed", changes);
    return report;
}

std::string printed(const Report& report) {
    std::ostringstream out;
    report.print(out);
    return out.str();
}

// The status given here is written as "exit_status". A parse failure throws, which fails the test
// rather than letting a bad document reach the checks.
Json json(const Report& report, int status) {
    std::ostringstream out;
    printJson(out, report, status);
    return Json::parse(out.str());  // throws where it is not valid JSON
}

TEST(Report, ACleanDryRunPrintsEveryStepAndRow) {
    Report report = dryRunReport();
    RunFacts facts;
    facts.transaction = TransactionMode::DryRun;
    facts.statements = 3;
    // rowsChanged sums the row counts of the statements only, 3 + 1 = 4, as the outcome's "4 rows
    // matched" shows. The query and the host steps add nothing.
    facts.rowsMatched = report.rowsChanged();
    facts.rowsRecorded = report.changes().rows.size();
    facts.rollback = RollbackResult::RolledBack;
    const Outcome outcome = decideOutcome(facts);
    report.setOutcome(outcome.text);

    // Header labels are padded to twelve columns. Host steps carry no number, while statements are
    // numbered 1 to 3. Microseconds print as milliseconds with three decimals, 205 µs as 0.205 ms.
    // The query's CR LF is written out as \r\n rather than breaking the line.
    EXPECT_EQ(printed(report),
              "plug-in     libgzs007fix.so\n"
              "connection  gzs007.db\n"
              "mode        dry run: one transaction, always rolled back\n"
              "\n"
              "   #     rows         time  statement\n"
              "                  0.070 ms  (begin transaction)\n"
              "   1        3     0.205 ms   update GZS007 set SSSS014=-1 where GZS007004='A'\n"
              "   2    query     0.020 ms   Select * from GZS007\\r\\n\n"
              "   3        1     0.015 ms   update GZS007 set GZS007006=0 where [GUID]='13'\n"
              "                  0.033 ms  (rollback)\n"
              "\n"
              "rows changed (2)\n"
              "  GZS007 [GUID='13']  GZS007006: 1 -> 0\n"
              "  GZS007 [GUID='15']  SSSS014: 0 -> -1\n"
              "\n"
              "outcome     dry run, rolled back: 4 rows matched, 2 changed; the database is unchanged\n");

    const Json document = json(report, outcome.exitStatus);
    EXPECT_EQ(document["plug_in"], "libgzs007fix.so");
    EXPECT_EQ(document["mode"], "dry run: one transaction, always rolled back");
    ASSERT_EQ(document["statements"].size(), 5u);
    // A host step has a null number and null rows, and its time is kept in whole microseconds.
    EXPECT_EQ(document["statements"][0], Json({{"number", nullptr},
                                               {"text", "(begin transaction)"},
                                               {"host_step", true},
                                               {"query", false},
                                               {"rows", nullptr},
                                               {"microseconds", 70},
                                               {"failed", false}}));
    EXPECT_EQ(document["statements"][1]["number"], 1);
    EXPECT_EQ(document["statements"][1]["rows"], 3);
    EXPECT_EQ(document["statements"][2]["query"], true);
    EXPECT_EQ(document["statements"][2]["rows"], nullptr);
    // The printed report escapes CR LF, but the JSON keeps the raw characters.
    EXPECT_EQ(document["statements"][2]["text"], " Select * from GZS007\r\n");  // as received, not escaped
    EXPECT_EQ(document["record"]["title"], "rows changed");
    EXPECT_EQ(document["record"]["rows"][1],
              Json({{"table", "GZS007"},
                    {"operation", "update"},
                    {"key", {{"GUID", "'15'"}}},
                    {"columns", {{{"name", "SSSS014"}, {"before", "0"}, {"after", "-1"}}}}}));
    // Without setConflicts, conflicts is an empty array. Without setRows, record is null instead,
    // as the failure test checks.
    EXPECT_EQ(document["conflicts"], Json::array());
    EXPECT_EQ(document["outcome"], outcome.text);
    EXPECT_EQ(document["exit_status"], 0);
    // The start time changes with every run, so only its length is checked: that of a UTC time
    // written to whole seconds with a trailing Z.
    EXPECT_EQ(document["started"].get<std::string>().size(), std::string("2026-12-12T15:27:09Z").size());
}

// Every read takes 9 µs, so the statement times below can be checked with exact arithmetic.
dataaccess::RecordRead recordRead(std::string text, std::size_t forText, bool after) {
    return dataaccess::RecordRead{std::move(text), microseconds(9), forText, after};
}

// A record's reads stand just before or after the statement they served,
// counted from the statement the record started before, in the text and
// the JSON alike, and the statement's time is its own, without theirs. One
// whose statement never completed (a text that failed before its
// completion was reported) is not lost: it follows the last line.
TEST(Report, RecordReadsStandBesideTheirStatements) {
    Report report({{"plug-in", "libgzs007fix.so"}, {"mode", "one transaction"}});
    report.add(statement(" update before the record", 1, microseconds(5)));
    report.add(statement(" update A", 3, microseconds(205)));
    report.add(query(" Select B", microseconds(20)));
    report.add(statement(" update C", 1, microseconds(15), true));
    report.add(hostStep("(rollback)", microseconds(33)));
    // With the record starting at 1, forText 1 lands beside statement 2 and forText 3 beside
    // statement 4. forText 4 names a statement 5 that never ran, so that read goes after the
    // rollback line.
    report.addRecordReads({recordRead("SELECT a1", 1, false), recordRead("SELECT a2", 1, true),
                           recordRead("SELECT c1", 3, false), recordRead("SELECT d1", 4, false)},
                          1);
    const std::vector<std::string> expected = {
        " update before the record",
        "(record: read before statement 2) SELECT a1",
        " update A",
        "(record: read after statement 2) SELECT a2",
        " Select B",
        "(record: read before statement 4) SELECT c1",
        " update C",
        "(rollback)",
        "(record: read before statement 5) SELECT d1",
    };
    std::vector<std::string> texts;
    for (const ReportLine& line : report.lines()) texts.push_back(line.text);
    EXPECT_EQ(texts, expected);
    // Reads and host steps are not counted, so " update C" is statement 4 both in the count and as
    // the failed one.
    EXPECT_EQ(report.statementCount(), 4u);
    EXPECT_EQ(report.failedStatement(), 4u);

    const std::string text = printed(report);
    // update A was given 205 µs, but it prints 0.187 ms because its two 9 µs reads are taken out
    // of its time (205 − 2 × 9 = 187).
    EXPECT_NE(text.find("   2        3     0.187 ms   update A\n"
                        "                  0.009 ms  (record: read after statement 2) SELECT a2\n"
                        "   3    query "),
              std::string::npos)
        << text;
    const Json document = json(report, 1);
    ASSERT_EQ(document["statements"].size(), expected.size());
    // A read is shown like a host step: no number, no rows and its own 9 µs.
    EXPECT_EQ(document["statements"][3], Json({{"number", nullptr},
                                               {"text", "(record: read after statement 2) SELECT a2"},
                                               {"host_step", true},
                                               {"query", false},
                                               {"rows", nullptr},
                                               {"microseconds", 9},
                                               {"failed", false}}));
    // Index 6 in the JSON array is " update C", still numbered 4 despite the three reads placed
    // before it.
    EXPECT_EQ(document["statements"][6]["number"], 4);
}

TEST(Report, AFailureAtStatementTwoShowsItAndTheRollback) {
    Report report({{"plug-in", "p.so"}, {"connection", "d.db"}, {"mode", "one transaction"}});
    report.add(hostStep("(begin transaction)", microseconds(10)));
    report.add(statement(" update A set x=1", 2, microseconds(1500)));
    // 2,513,000 µs prints as "2.513 s", while the 1500 µs above prints as "1.500 ms".
    report.add(statement(" update B set y=2", -1, microseconds(2'513'000), true));
    report.add(hostStep("(rollback)", microseconds(40)));
    RunFacts facts;
    facts.transaction = TransactionMode::Transaction;
    facts.stop = RunStop::Failed;
    facts.message = "B is locked";
    // The counts handed to decideOutcome come from the report itself, 2 statements with the
    // failure at statement 2.
    facts.statements = report.statementCount();
    facts.failedStatement = report.failedStatement();
    facts.inTransaction = true;
    facts.rollback = RollbackResult::RolledBack;
    const Outcome outcome = decideOutcome(facts);
    report.setOutcome(outcome.text);

    const std::string text = printed(report);
    EXPECT_NE(text.find("   1        2     1.500 ms   update A set x=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   2   failed      2.513 s   update B set y=2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("outcome     failed at statement 2: B is locked; rolled back, the database is unchanged\n"),
              std::string::npos)
        << text;
    // setRows was never called, so the printed report has no rows section at all.
    EXPECT_EQ(text.find("rows changed"), std::string::npos) << "nothing was recorded";

    const Json document = json(report, outcome.exitStatus);
    EXPECT_EQ(document["statements"][2]["failed"], true);
    EXPECT_EQ(document["statements"][2]["rows"], nullptr);
    EXPECT_EQ(document["statements"][2]["microseconds"], 2'513'000);
    EXPECT_EQ(document["record"], nullptr);
    EXPECT_EQ(document["exit_status"], 1);
}

TEST(Report, AnInterruptBeforeAnythingWasSentSaysSo) {
    Report report({{"plug-in", "p.so"}, {"connection", "d.db"}, {"mode", "one transaction"}});
    RunFacts facts;
    facts.transaction = TransactionMode::Transaction;
    facts.stop = RunStop::Interrupted;
    // Signal 15 is named SIGTERM in the outcome. The exit status becomes 128 + 15 = 143, while the
    // text says it counts as status 1.
    facts.signal = 15;
    const Outcome outcome = decideOutcome(facts);
    report.setOutcome(outcome.text);

    const std::string text = printed(report);
    // A report with no lines prints this sentence where the statement table would stand.
    EXPECT_NE(text.find("\nnothing was sent to the database\n"), std::string::npos) << text;
    EXPECT_NE(text.find("outcome     interrupted by SIGTERM before any statement: nothing was changed (counts as exit "
                        "status 1)\n"),
              std::string::npos)
        << text;
    const Json document = json(report, outcome.exitStatus);
    EXPECT_EQ(document["statements"], Json::array());
    EXPECT_EQ(document["exit_status"], 143);
}

TEST(Report, ARevertWithConflictsListsThem) {
    Report report({{"undo file", "u.undo"}, {"connection", "d.db"}, {"mode", "one transaction"}});
    // Added fields and warnings print after the header fields, padded to the same twelve columns.
    // In the JSON they go under "origin" and "warnings".
    report.addField("origin", "written 2026-12-13T02:53:38Z by editdb-host 0.1.0 from d.db");
    report.addWarning("the undo file was written from other.db, another file than this database");
    report.add(hostStep("(begin transaction)", microseconds(50)));
    report.add(hostStep("(apply undo file)", microseconds(270)));
    report.add(hostStep("(rollback)", microseconds(20)));
    dataaccess::ChangeSet restored;
    restored.rows = {updatedRow("13", "GZS007006", "0", "1")};
    report.setRows("rows to restore", restored);
    dataaccess::ChangeConflict changed{dataaccess::ChangeConflict::Kind::Changed,
                                       updatedRow("13", "GZS007006", "0", "1")};
    // A constraint conflict has no row. It prints "a foreign key" in place of table and key, and
    // its JSON row is null.
    dataaccess::ChangeConflict foreignKey{dataaccess::ChangeConflict::Kind::Constraint, {}};
    report.setConflicts({changed, foreignKey});
    RunFacts facts;
    facts.transaction = TransactionMode::Transaction;
    facts.reverting = true;
    facts.stop = RunStop::Conflicts;
    facts.conflicts = 2;
    facts.inTransaction = true;
    facts.rollback = RollbackResult::RolledBack;
    const Outcome outcome = decideOutcome(facts);
    report.setOutcome(outcome.text);

    const std::string text = printed(report);
    EXPECT_NE(text.find("origin      written 2026-12-13T02:53:38Z by editdb-host 0.1.0 from d.db\n"
                        "warning     the undo file was written from other.db, another file than this database\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nconflicts (2)\n"
                        "  GZS007 [GUID='13']  changed since\n"
                        "  a foreign key  breaks a constraint\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("outcome     not reverted: 2 changes conflict with the database as it is now (see conflicts); "
                        "rolled back, the database is unchanged\n"),
              std::string::npos)
        << text;

    const Json document = json(report, outcome.exitStatus);
    EXPECT_EQ(document["undo_file"], "u.undo");
    EXPECT_EQ(document["origin"], "written 2026-12-13T02:53:38Z by editdb-host 0.1.0 from d.db");
    EXPECT_EQ(document["warnings"].size(), 1u);
    ASSERT_EQ(document["conflicts"].size(), 2u);
    EXPECT_EQ(document["conflicts"][0]["kind"], "changed since");
    EXPECT_EQ(document["conflicts"][0]["row"]["key"]["GUID"], "'13'");
    EXPECT_EQ(document["conflicts"][1]["kind"], "breaks a constraint");
    EXPECT_EQ(document["conflicts"][1]["row"], nullptr);
    EXPECT_EQ(document["record"]["title"], "rows to restore");
    EXPECT_EQ(document["exit_status"], 1);
}

// Text the host did not write reaches the printed report with its controls
// written out, and the JSON report exactly, escaped as JSON; a byte that is
// not UTF-8 becomes U+FFFD there rather than losing the report.
TEST(Report, TextFromTheDatabaseIsEscapedForEachReader) {
    const std::string hostile = "say \"hi\" \\ \x1b[2J\t\xe2\x80\xae";
    Report report({{"plug-in", "p.so"}, {"connection", "d.db"}, {"mode", "m"}});
    report.add(statement(" update T set v='" + hostile + "'", 1, microseconds(1)));
    // \xff is not valid UTF-8. It prints as \xff and reaches the JSON as U+FFFD (\xef\xbf\xbd).
    report.setOutcome("failed at statement 1: bad byte \xff here; nothing was changed");

    const std::string text = printed(report);
    EXPECT_NE(text.find("update T set v='say \"hi\" \\ \\x1b[2J\\t\\u{202e}'\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bad byte \\xff here"), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);

    std::ostringstream out;
    printJson(out, report, 1);
    // Checked on the raw output before parsing, because parsing would turn an escaped ESC back
    // into the raw byte.
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << "a control character is escaped in JSON too";
    const Json document = Json::parse(out.str());
    EXPECT_EQ(document["statements"][0]["text"], " update T set v='" + hostile + "'");
    EXPECT_EQ(document["outcome"], "failed at statement 1: bad byte \xef\xbf\xbd here; nothing was changed");
}

}  // namespace
