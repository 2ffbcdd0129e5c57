#pragma once

#include <dataaccess/ChangeSet.h>
#include <dataaccess/DbConnection.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace editdb::host {

// One line of the report: a statement the plug-in had the database run, or
// a step of the host's own transaction (begin, commit, rollback).
struct ReportLine {
    std::string text;  // as fit for output: filtered, escaped
    bool isStatement = true;
    bool isQuery = false;
    std::int64_t rows = -1;  // rows changed; -1 when not known
    std::chrono::nanoseconds elapsed{0};
    bool failed = false;

    // A statement as the connection reported it; `text` already filtered.
    static ReportLine statement(std::string text, const dataaccess::ExecuteCompletion& completion);
    // A step of the host's own transaction, such as "(commit)".
    static ReportLine hostStep(std::string name, std::chrono::nanoseconds elapsed, bool failed);
};

// What the host did, in order, and how it ended; printed after every run.
// Every text it is given is already fit for output.
class Report {
public:
    using Field = std::pair<std::string, std::string>;  // label and value

    // `header`: the labelled lines it starts with, such as {"plug-in", path}.
    explicit Report(std::vector<Field> header);

    void add(ReportLine line) { lines_.push_back(std::move(line)); }
    void setOutcome(std::string outcome) { outcome_ = std::move(outcome); }
    // The rows a record holds, under `title` ("rows changed"), and the
    // tables whose rows it could not hold.
    void setRows(std::string title, dataaccess::ChangeSet changes);
    void setConflicts(std::vector<dataaccess::ChangeConflict> conflicts) { conflicts_ = std::move(conflicts); }

    std::size_t statementCount() const;
    // The number (from 1) of the statement that failed, if one did.
    std::optional<std::size_t> failedStatement() const;
    // Rows changed by all statements together, each counted once per statement.
    std::int64_t rowsChanged() const;

    void print(std::ostream& out) const;

    // How many rows of one table the printed report lists.
    static constexpr std::size_t kRowsShownPerTable = 20;

private:
    void printStatements(std::ostream& out) const;
    void printRows(std::ostream& out) const;
    void printConflicts(std::ostream& out) const;

    std::vector<Field> header_;
    std::vector<ReportLine> lines_;
    std::optional<std::string> rowsTitle_;
    dataaccess::ChangeSet changes_;
    std::vector<dataaccess::ChangeConflict> conflicts_;
    std::string outcome_;
};

// "GZS007 [GUID='x']": the row's table and key.
std::string describeRow(const dataaccess::ChangedRow& row);
// "SSSS014: 0 -> -1, GZS007006: 1 -> 0", or "inserted: ..." / "deleted: ...".
std::string describeChange(const dataaccess::ChangedRow& row);

// "0.084 ms" below a second, "2.513 s" from there on.
std::string formatElapsed(std::chrono::nanoseconds elapsed);

}  // namespace editdb::host
