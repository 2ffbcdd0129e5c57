#pragma once

#include "UndoFile.h"

#include <editdb/dataaccess/ChangeSet.h>
#include <editdb/dataaccess/DbConnection.h>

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
    std::string text;  // exactly as received
    bool isStatement = true;
    bool isQuery = false;
    std::int64_t rows = -1;  // rows changed; -1 when not known
    std::chrono::nanoseconds elapsed{0};
    bool failed = false;

    // A statement as the connection reported it, its text unchanged.
    static ReportLine statement(std::string text, const dataaccess::ExecuteCompletion& completion);
    // A step of the host's own transaction, such as "(commit)".
    static ReportLine hostStep(std::string name, std::chrono::nanoseconds elapsed, bool failed);
};

// What the host did, in order, and how it ended; printed after every run.
// Its connection and messages come with secrets hidden, its statements as
// they were sent; print() escapes control characters as it writes them,
// and the JSON report leaves that to JSON.
class Report {
public:
    using Field = std::pair<std::string, std::string>;  // label and value

    // `header`: the labelled lines it starts with, such as {"plug-in", path}.
    explicit Report(std::vector<Field> header);

    // A labelled line at the end of the header.
    void addField(std::string label, std::string value) { header_.emplace_back(std::move(label), std::move(value)); }
    // Something the reader must know before trusting the rest, printed
    // under the header.
    void addWarning(std::string warning) { warnings_.push_back(std::move(warning)); }
    void add(ReportLine line) { lines_.push_back(std::move(line)); }
    // The statements a record had the database run, as the host's steps
    // beside the statements they served: "(record: read before statement 2)
    // SELECT ...". `recordStart` is how many statements the report held when
    // the record started; a read's text N is the statement after those.
    void addRecordReads(const std::vector<dataaccess::RecordRead>& reads, std::size_t recordStart);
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

    const std::vector<Field>& header() const noexcept { return header_; }
    const std::vector<std::string>& warnings() const noexcept { return warnings_; }
    const std::vector<ReportLine>& lines() const noexcept { return lines_; }
    // The title and the record, when rows were recorded.
    const std::optional<std::string>& rowsTitle() const noexcept { return rowsTitle_; }
    const dataaccess::ChangeSet& changes() const noexcept { return changes_; }
    const std::vector<dataaccess::ChangeConflict>& conflicts() const noexcept { return conflicts_; }
    const std::string& outcome() const noexcept { return outcome_; }
    std::chrono::system_clock::time_point started() const noexcept { return started_; }

    // How many rows of one table the printed report lists.
    static constexpr std::size_t kRowsShownPerTable = 20;

private:
    void printStatements(std::ostream& out) const;
    void printConflicts(std::ostream& out) const;

    std::vector<Field> header_;
    std::vector<std::string> warnings_;
    std::chrono::system_clock::time_point started_ = std::chrono::system_clock::now();
    std::vector<ReportLine> lines_;
    std::optional<std::string> rowsTitle_;
    dataaccess::ChangeSet changes_;
    std::vector<dataaccess::ChangeConflict> conflicts_;
    std::string outcome_;
};

// The labelled lines a report starts with, as print() writes them.
void printFields(std::ostream& out, const std::vector<Report::Field>& fields);

// A record's rows, and the tables it could not hold, as the report shows
// them: the payload that is applied or written stays with the record.
dataaccess::ChangeSet rowsToShow(std::vector<dataaccess::ChangedRow> rows,
                                 std::vector<dataaccess::UnrecordedTable> unrecorded = {});

// `title` and the rows of `changes`, `rowsPerTable` of each table at most
// (the rest counted), then the tables it could not hold.
void printRows(std::ostream& out, const std::string& title, const dataaccess::ChangeSet& changes,
               std::size_t rowsPerTable);

// What the undo file `path` holds, as the report would show it: where it
// came from, its tables, and every row it restores.
void printUndoFile(std::ostream& out, const std::string& path, const UndoFile& file);

// "GZS007 [GUID='x']": the row's table and key.
std::string describeRow(const dataaccess::ChangedRow& row);
// "SSSS014: 0 -> -1, GZS007006: 1 -> 0", or "inserted: ..." / "deleted: ...".
std::string describeChange(const dataaccess::ChangedRow& row);

// "0.084 ms" below a second, "2.513 s" from there on.
std::string formatElapsed(std::chrono::nanoseconds elapsed);

}  // namespace editdb::host
