/*
 * Builds and prints the run report. Report collects header fields, warnings, ReportLines for
 * statements and host steps, a record's rows and any conflicts, and print() writes them in that
 * order, ending with the outcome. Statement numbers count only lines with isStatement, from 1.
 * printStatements(), failedStatement() and addRecordReads() all number this way, so their numbers
 * agree. addRecordReads() matches reads to statements by that count and rebuilds lines_, so it
 * must run after those statements were added. describeRow(), describeChange() and printRows()
 * format rows for both the report and printUndoFile().
 */
#include "Report.h"

#include "OutputFilter.h"

#include <cstdio>
#include <map>

namespace editdb::host {
namespace {

// The checks go in order, so a failed line shows "failed" even when it is a query. A host step
// that did not fail shows an empty column. A statement whose row count is the unknown value -1
// shows "?".
std::string rowsColumn(const ReportLine& line) {
    if (line.failed) return "failed";
    if (!line.isStatement) return "";
    if (line.isQuery) return "query";
    if (line.rows < 0) return "?";
    return std::to_string(line.rows);
}

void printRow(std::ostream& out, const std::string& number, const std::string& rows, const std::string& time,
              const std::string& text) {
    char columns[64];
    // Number, rows and time are right-aligned in 4, 7 and 11 columns. The statement text is
    // written after the buffer, so its length is not bounded by it. snprintf cuts the columns at
    // 63 bytes rather than overflowing.
    std::snprintf(columns, sizeof columns, "%4s  %7s  %11s  ", number.c_str(), rows.c_str(), time.c_str());
    out << columns << text << '\n';
}

}  // namespace

std::string formatElapsed(std::chrono::nanoseconds elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    char text[32];
    if (seconds < 1.0) std::snprintf(text, sizeof text, "%.3f ms", seconds * 1000.0);
    else std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// The statement's query flag, affected rows, time and failure are taken from the completion, and
// isStatement is set.
ReportLine ReportLine::statement(std::string text, const dataaccess::ExecuteCompletion& completion) {
    return ReportLine{std::move(text), true, completion.isQuery, completion.rowsAffected, completion.elapsed,
                      completion.failed};
}

ReportLine ReportLine::hostStep(std::string name, std::chrono::nanoseconds elapsed, bool failed) {
    // A host step is never a statement or query and its row count stays unknown. rowsColumn()
    // therefore prints it as blank, or as "failed".
    return ReportLine{std::move(name), false, false, -1, elapsed, failed};
}

Report::Report(std::vector<Field> header) : header_(std::move(header)) {}

// Once a title is set, print() lists the rows; without one the rows section is left out entirely.
void Report::setRows(std::string title, dataaccess::ChangeSet changes) {
    rowsTitle_ = std::move(title);
    changes_ = std::move(changes);
}

// Each read goes just before, or just after, the statement it served; one
// whose statement the report does not hold (it never completed) goes last.
// The connection timed each statement with the reads it served inside it:
// these are taken off its time, which is then the statement's own.
void Report::addRecordReads(const std::vector<dataaccess::RecordRead>& reads, std::size_t recordStart) {
    // Summed per text, so two reads serving the same statement are both taken off its time.
    std::map<std::size_t, std::chrono::nanoseconds> readTime;  // per text served
    for (const dataaccess::RecordRead& read : reads) readTime[read.forText] += read.elapsed;
    // recordStart plus forText gives the statement's number in the whole report. With recordStart
    // 3 and forText 2, the line reads "statement 5".
    const auto lineOf = [&](const dataaccess::RecordRead& read) {
        const std::string when = read.afterText ? "after" : "before";
        return ReportLine::hostStep("(record: read " + when + " statement " + std::to_string(recordStart + read.forText) +
                                        ") " + read.statement,
                                    read.elapsed, false);
    };
    std::vector<ReportLine> lines;
    std::size_t next = 0, number = 0;
    // Reads are taken strictly in the given order through `next`. They are placed here only while
    // they match this text and side, so before-reads of a text must precede its after-reads. Any
    // others are placed by the catch-up loop or the final sweep.
    const auto addReads = [&](std::size_t text, bool after) {
        while (next < reads.size() && reads[next].forText == text && reads[next].afterText == after)
            lines.push_back(lineOf(reads[next++]));
    };
    for (ReportLine& line : lines_) {
        const bool statement = line.isStatement;
        // text is 0 for host steps and for statements the report held before the record started;
        // otherwise it is the statement's 1-based position in the record. With recordStart 2, the
        // third statement gets text 1.
        const std::size_t text = statement && ++number > recordStart ? number - recordStart : 0;
        if (text != 0) {
            // Reads for a text before this one (a text the report missed) come first.
            while (next < reads.size() && reads[next].forText < text) lines.push_back(lineOf(reads[next++]));
            addReads(text, false);
            // Clamped at zero, so read time that exceeds the statement's timed total cannot show a
            // negative time.
            if (const auto served = readTime.find(text); served != readTime.end())
                line.elapsed = std::max(line.elapsed - served->second, std::chrono::nanoseconds(0));
        }
        lines.push_back(std::move(line));
        if (text != 0) addReads(text, true);
    }
    while (next < reads.size()) lines.push_back(lineOf(reads[next++]));
    // The old lines were moved out one by one above, so lines_ is replaced whole.
    lines_ = std::move(lines);
}

std::size_t Report::statementCount() const {
    std::size_t count = 0;
    for (const ReportLine& line : lines_) count += line.isStatement ? 1 : 0;
    return count;
}

std::optional<std::size_t> Report::failedStatement() const {
    std::size_t number = 0;
    for (const ReportLine& line : lines_) {
        if (!line.isStatement) continue;
        ++number;
        // Returns the first failed statement, numbered as printStatements() numbers it; host steps
        // are skipped and not counted.
        if (line.failed) return number;
    }
    return std::nullopt;
}

std::int64_t Report::rowsChanged() const {
    std::int64_t rows = 0;
    for (const ReportLine& line : lines_)
        if (line.isStatement && !line.isQuery && !line.failed && line.rows > 0) rows += line.rows;
    return rows;
}

void printFields(std::ostream& out, const std::vector<Report::Field>& fields) {
    for (const auto& [label, value] : fields) {
        char padded[16];
        // Labels are left-aligned in 12 columns; one longer than 15 characters is cut by the
        // buffer. Only the value is escaped.
        std::snprintf(padded, sizeof padded, "%-12s", label.c_str());
        out << padded << escapeControls(value) << '\n';
    }
}

void Report::print(std::ostream& out) const {
    printFields(out, header_);
    // Each warning is its own line labelled "warning", aligned with the header.
    for (const std::string& warning : warnings_) printFields(out, {{"warning", warning}});
    out << '\n';
    printStatements(out);
    if (rowsTitle_) printRows(out, *rowsTitle_, changes_, kRowsShownPerTable);
    if (!conflicts_.empty()) printConflicts(out);
    // "outcome" and five spaces give the same 12 columns that printFields pads labels to.
    out << '\n' << "outcome     " << escapeControls(outcome_) << '\n';
}

void Report::printStatements(std::ostream& out) const {
    if (lines_.empty()) {
        out << "nothing was sent to the database\n";
        return;
    }
    printRow(out, "#", "rows", "time", "statement");
    std::size_t number = 0;
    for (const ReportLine& line : lines_) {
        // Host steps get no number, so the numbers shown match failedStatement().
        const std::string shownNumber = line.isStatement ? std::to_string(++number) : "";
        printRow(out, shownNumber, rowsColumn(line), formatElapsed(line.elapsed), escapeControls(line.text));
    }
}

dataaccess::ChangeSet rowsToShow(std::vector<dataaccess::ChangedRow> rows,
                                 std::vector<dataaccess::UnrecordedTable> unrecorded) {
    // Only rows and unrecorded are filled; the ChangeSet's other members keep their defaults.
    dataaccess::ChangeSet shown;
    shown.rows = std::move(rows);
    shown.unrecorded = std::move(unrecorded);
    return shown;
}

// A long list is cut after `rowsPerTable` rows of each table, saying how
// many more there are; the JSON report holds them all.
void printRows(std::ostream& out, const std::string& title, const dataaccess::ChangeSet& changes,
               std::size_t rowsPerTable) {
    // The count in the title is every row, including those cut below.
    out << '\n' << title << " (" << changes.rows.size() << ")\n";
    std::map<std::string, std::size_t> shown, hidden;
    for (const dataaccess::ChangedRow& row : changes.rows) {
        // Rows are counted per table as they come, so a table's rows need not be adjacent. With
        // rowsPerTable 20 and 23 rows of T, 20 rows are printed, then "... and 3 more rows of T".
        // With 0, every row is counted as hidden. The hidden counts follow all rows, in table-name
        // order.
        if (shown[row.table] == rowsPerTable) {
            ++hidden[row.table];
            continue;
        }
        ++shown[row.table];
        out << "  " << escapeControls(describeRow(row)) << "  " << escapeControls(describeChange(row)) << '\n';
    }
    for (const auto& [table, count] : hidden)
        out << "  ... and " << count << " more " << (count == 1 ? "row" : "rows") << " of " << escapeControls(table)
            << '\n';
    for (const dataaccess::UnrecordedTable& table : changes.unrecorded)
        out << "  not listed: rows of " << escapeControls(table.table) << ", as " << table.reason << '\n';
}

void Report::printConflicts(std::ostream& out) const {
    out << '\n' << "conflicts (" << conflicts_.size() << ")\n";
    for (const dataaccess::ChangeConflict& conflict : conflicts_) {
        // A conflict whose change names no table is not tied to a row, and is shown as "a foreign
        // key".
        const std::string row = conflict.change.table.empty() ? "a foreign key" : describeRow(conflict.change);
        out << "  " << escapeControls(row) << "  " << dataaccess::describe(conflict.kind) << '\n';
    }
}

void printUndoFile(std::ostream& out, const std::string& path, const UndoFile& file) {
    std::vector<Report::Field> fields{{"undo file", path},
                                      {"format", std::to_string(file.format)},
                                      {"origin", describeOrigin(file)}};
    // The identity line appears only when the file has an origin and that origin carries a
    // non-empty identity.
    if (file.origin && !file.origin->identity.empty()) fields.emplace_back("identity", file.origin->identity);
    for (const dataaccess::RecordedTable& table : file.tables) {
        std::string columns;
        // Builds one line per table, such as "GUID TEXT (key 1), NAME": the type is shown only
        // where declared, and the key position only for key columns.
        for (const dataaccess::RecordedColumn& column : table.columns) {
            columns += (columns.empty() ? "" : ", ") + column.name;
            if (!column.declaredType.empty()) columns += " " + column.declaredType;
            if (column.keyPosition != 0) columns += " (key " + std::to_string(column.keyPosition) + ")";
        }
        fields.emplace_back("table", table.name + ": " + columns);
    }
    printFields(out, fields);
    dataaccess::ChangeSet changes;
    changes.rows = file.rows;
    // Passing the row count as the limit lists every row to restore, without cutting any.
    printRows(out, "rows to restore", changes, changes.rows.size());
}

std::string describeRow(const dataaccess::ChangedRow& row) {
    std::string text = row.table + " [";
    for (std::size_t i = 0; i < row.key.size(); ++i)
        text += (i ? ", " : "") + row.key[i].name + "=" + row.key[i].literal;
    return text + "]";
}

std::string describeChange(const dataaccess::ChangedRow& row) {
    using Operation = dataaccess::ChangedRow::Operation;
    // An update has no prefix; its columns show both values.
    std::string text = row.operation == Operation::Insert   ? "inserted: "
                       : row.operation == Operation::Delete ? "deleted: "
                                                            : "";
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        const dataaccess::ChangedColumn& column = row.columns[i];
        text += (i ? ", " : "") + column.name + ": ";
        // An update shows "before -> after". An insert shows only the new value, since there was
        // no old one; a delete shows only the old value.
        if (row.operation == Operation::Update) text += column.before.literal + " -> " + column.after.literal;
        else text += (row.operation == Operation::Insert ? column.after : column.before).literal;
    }
    return text;
}

}  // namespace editdb::host
