/*
 * Writes a run's report and an undo file's contents as indented JSON documents on a stream. Both
 * use ordered_json, so keys come out in the order they are set: program and version first, then
 * each document's own fields. Small helpers turn rows, statements, conflicts and values into JSON.
 * rowOf is shared by the run report and the undo file, and write() serialises every document the
 * same way.
 */
#include "JsonReport.h"

#include "UtcTime.h"

#include <nlohmann/json.hpp>

namespace editdb::host {
namespace {

using json = nlohmann::ordered_json;

// "plug-in" and "undo file" become "plug_in" and "undo_file".
std::string keyOf(const std::string& label) {
    std::string key = label;
    for (char& c : key)
        if (c == ' ' || c == '-') c = '_';
    return key;
}

json statementsOf(const Report& report) {
    json statements = json::array();
    std::size_t number = 0;
    for (const ReportLine& line : report.lines()) {
        // Only statements draw a number, so host steps get null and take none: statement, host
        // step, statement are numbered 1, null, 2. rows is null, not 0, for host steps, queries,
        // failed statements and negative counts. elapsed is truncated to whole microseconds.
        json statement{{"number", line.isStatement ? json(++number) : json(nullptr)},
                       {"text", line.text},
                       {"host_step", !line.isStatement},
                       {"query", line.isQuery},
                       {"rows", line.isStatement && !line.isQuery && !line.failed && line.rows >= 0 ? json(line.rows)
                                                                                                    : json(nullptr)},
                       {"microseconds", std::chrono::duration_cast<std::chrono::microseconds>(line.elapsed).count()},
                       {"failed", line.failed}};
        statements.push_back(std::move(statement));
    }
    return statements;
}

// Update leaves the switch to the common return, so any value that is neither Insert nor Delete is
// written as 'update'.
const char* operationName(dataaccess::ChangedRow::Operation operation) {
    switch (operation) {
    case dataaccess::ChangedRow::Operation::Insert:
        return "insert";
    case dataaccess::ChangedRow::Operation::Delete:
        return "delete";
    case dataaccess::ChangedRow::Operation::Update:
        break;
    }
    return "update";
}

// An unknown value becomes null, which no literal string can be confused with.
json valueOf(const dataaccess::SqlValue& value) { return value.known ? json(value.literal) : json(nullptr); }

json rowOf(const dataaccess::ChangedRow& row) {
    json key = json::object();
    // Key columns become an object keyed by name, so a repeated name keeps its last literal.
    for (const auto& column : row.key) key[column.name] = column.literal;
    json columns = json::array();
    for (const dataaccess::ChangedColumn& column : row.columns)
        columns.push_back({{"name", column.name}, {"before", valueOf(column.before)}, {"after", valueOf(column.after)}});
    return {{"table", row.table}, {"operation", operationName(row.operation)}, {"key", key}, {"columns", columns}};
}

json recordOf(const Report& report) {
    // A report with no rows title records no rows, and its record is null rather than an empty
    // object.
    if (!report.rowsTitle()) return nullptr;
    json rows = json::array();
    for (const dataaccess::ChangedRow& row : report.changes().rows) rows.push_back(rowOf(row));
    json unrecorded = json::array();
    for (const dataaccess::UnrecordedTable& table : report.changes().unrecorded)
        unrecorded.push_back({{"table", table.table}, {"reason", table.reason}});
    return {{"title", *report.rowsTitle()}, {"rows", rows}, {"not_recorded", unrecorded}};
}

json conflictsOf(const Report& report) {
    json conflicts = json::array();
    for (const dataaccess::ChangeConflict& conflict : report.conflicts()) {
        json entry{{"kind", dataaccess::describe(conflict.kind)}};
        // A conflict whose change names no table has a null row.
        entry["row"] = conflict.change.table.empty() ? json(nullptr) : rowOf(conflict.change);
        conflicts.push_back(std::move(entry));
    }
    return conflicts;
}

// Values come as literals that are UTF-8 whatever the row held (see
// dataaccess::SqlValue). A message or a name from the database that is not UTF-8
// has each bad byte replaced: not a reason to lose the report.
void write(std::ostream& out, const json& document) {
    // Indented two spaces, with non-ASCII left unescaped and each invalid UTF-8 byte replaced by
    // U+FFFD instead of throwing.
    out << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace

void printJson(std::ostream& out, const Report& report, int exitStatus) {
    json document{{"program", "editdb-host"}, {"version", EDITDB_VERSION}, {"started", utcTimestamp(report.started())}};
    // Header labels become top-level keys after program, version and started, in the header's
    // order.
    for (const auto& [label, value] : report.header()) document[keyOf(label)] = value;
    document["warnings"] = report.warnings();
    document["statements"] = statementsOf(report);
    document["record"] = recordOf(report);
    document["conflicts"] = conflictsOf(report);
    // The outcome and exit status come last, after everything that led to them.
    document["outcome"] = report.outcome();
    document["exit_status"] = exitStatus;
    write(out, document);
}

void printUndoJson(std::ostream& out, const std::string& path, const UndoFile& file) {
    json document{{"program", "editdb-host"}, {"version", EDITDB_VERSION}, {"undo_file", path}, {"format", file.format}};
    // An undo file without an origin gets origin null.
    document["origin"] = file.origin ? json{{"program", file.origin->program},
                                            {"version", file.origin->version},
                                            {"written", file.origin->written},
                                            {"database", file.origin->database},
                                            {"identity", file.origin->identity.empty() ? json(nullptr)
                                                                                       : json(file.origin->identity)}}
                                     : json(nullptr);
    // A server's record names the server it was taken on; a file's, none.
    if (file.kind == dataaccess::ChangeRecordKind::OdbcRows)
        document["origin"]["server"] = {{"name", file.origin->serverName}, {"version", file.origin->serverVersion}};
    else if (file.origin)
        document["origin"]["server"] = nullptr;
    document["payload"] = dataaccess::describe(file.kind);
    json tables = json::array();
    for (const dataaccess::RecordedTable& table : file.tables) {
        json columns = json::array();
        for (const dataaccess::RecordedColumn& column : table.columns)
            columns.push_back({{"name", column.name},
                               {"declared_type", column.declaredType},
                               {"key_position", column.keyPosition == 0 ? json(nullptr) : json(column.keyPosition)}});
        tables.push_back({{"name", table.name}, {"columns", columns}});
    }
    document["tables"] = tables;
    json rows = json::array();
    for (const dataaccess::ChangedRow& row : file.rows) rows.push_back(rowOf(row));
    // Shaped like a run report's record, with an empty not_recorded, so a reader can handle both
    // alike.
    document["record"] = {{"title", "rows to restore"}, {"rows", rows}, {"not_recorded", json::array()}};
    write(out, document);
}

}  // namespace editdb::host
