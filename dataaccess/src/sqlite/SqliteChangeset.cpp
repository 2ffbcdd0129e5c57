#include "SqliteChangeset.h"

#include "ChangesetCodec.h"
#include "SqlLiteral.h"
#include "SqliteHandles.h"
#include "SqliteSchema.h"

#include "editdb/dataaccess/ChangesetError.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/SqliteChangesetFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace dataaccess::detail {
namespace {

[[noreturn]] void throwChangesetError(int rc, const char* doing) {
    throw DatabaseError({diagnosticOf(nullptr, rc)}, doing);
}

// SQLite's changeset functions take sizes as int.
int changesetSize(const std::string& changeset) {
    if (changeset.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw ChangesetError("a changeset of " + std::to_string(changeset.size()) +
                             " bytes, more than SQLite's changeset functions take");
    return static_cast<int>(changeset.size());
}

std::string literalOf(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return integerLiteral(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return realLiteral(sqlite3_value_double(value));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        return textLiteral({text, static_cast<std::size_t>(sqlite3_value_bytes(value))});
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(value));
        return blobLiteral(size ? std::string_view(blob, size) : std::string_view());
    }
    }
    return "NULL";
}

std::string literalOf(const ChangesetValue* value) {
    switch (value->type) {
    case ChangesetValue::Type::Integer:
        return integerLiteral(value->integer);
    case ChangesetValue::Type::Real:
        return realLiteral(value->real);
    case ChangesetValue::Type::Text:
        return textLiteral(value->bytes);
    case ChangesetValue::Type::Blob:
        return blobLiteral(value->bytes);
    case ChangesetValue::Type::Undefined:
    case ChangesetValue::Type::Null:
        break;
    }
    return "NULL";
}

bool isWholeNumber(std::string_view literal) {
    const std::size_t sign = !literal.empty() && literal[0] == '-' ? 1 : 0;
    return literal.size() > sign &&
           std::all_of(literal.begin() + static_cast<std::ptrdiff_t>(sign), literal.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Whole numbers by value (a shorter one of the same sign is the smaller),
// anything else as text. `aWhole` and `bWhole` tell whether each is a
// whole number.
bool literalBefore(std::string_view a, bool aWhole, std::string_view b, bool bWhole) {
    if (!aWhole || !bWhole) return a < b;
    const bool aNegative = a[0] == '-', bNegative = b[0] == '-';
    if (aNegative != bNegative) return aNegative;
    if (a.size() != b.size()) return (a.size() < b.size()) != aNegative;
    return (a < b) != aNegative && a != b;
}

bool rowBefore(const ChangedRow& a, const ChangedRow& b) {
    if (a.table != b.table) return a.table < b.table;
    return std::lexicographical_compare(
        a.key.begin(), a.key.end(), b.key.begin(), b.key.end(), [](const auto& x, const auto& y) {
            return literalBefore(x.literal, isWholeNumber(x.literal), y.literal, isWholeNumber(y.literal));
        });
}

// What mostly decides a row's place, worked out once a row and kept side
// by side, so that most comparisons need not reach the rows themselves.
struct SortKey {
    std::uint32_t tableRank;  // its table's place among the tables' names
    bool wholeFirst;          // whether `first` is a whole number
    std::string_view first;   // the literal of its key's first column (a literal is never empty)
    std::size_t row;
};

std::vector<SortKey> sortKeysOf(const std::vector<ChangedRow>& rows) {
    std::map<std::string_view, std::uint32_t> rankOf;
    for (const ChangedRow& row : rows) rankOf.emplace(row.table, 0);
    std::uint32_t rank = 0;
    for (auto& entry : rankOf) entry.second = rank++;
    std::vector<SortKey> keys;
    keys.reserve(rows.size());
    const std::string* lastTable = nullptr;
    std::uint32_t lastRank = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ChangedRow& row = rows[i];
        // The rows of a table come one after another: most need no look-up.
        if (!lastTable || *lastTable != row.table) lastRank = rankOf.find(row.table)->second;
        lastTable = &row.table;
        const std::string_view first = row.key.empty() ? std::string_view() : std::string_view(row.key[0].literal);
        keys.push_back({lastRank, isWholeNumber(first), first, i});
    }
    return keys;
}

// A changeset holds its rows in the order of SQLite's hash table; a reader
// wants them by table and key, whole numbers by their value. The sort works
// on keys worked out beforehand, and the rows are moved once, into their
// places, at the end.
void sortByTableAndKey(std::vector<ChangedRow>& rows) {
    std::vector<SortKey> keys = sortKeysOf(rows);
    std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.tableRank != b.tableRank) return a.tableRank < b.tableRank;
        if (a.first != b.first) return literalBefore(a.first, a.wholeFirst, b.first, b.wholeFirst);
        return rowBefore(rows[a.row], rows[b.row]);
    });
    std::vector<ChangedRow> sorted;
    sorted.reserve(rows.size());
    for (const SortKey& key : keys) sorted.push_back(std::move(rows[key.row]));
    rows = std::move(sorted);
}

ChangedRow::Operation operationOf(int sqliteOperation) {
    return sqliteOperation == SQLITE_INSERT   ? ChangedRow::Operation::Insert
           : sqliteOperation == SQLITE_DELETE ? ChangedRow::Operation::Delete
                                              : ChangedRow::Operation::Update;
}

// Fills `row` with one column: a key column names the row, and a changed
// one (every column of an insert or delete) shows its values. `before` and
// `after` are null where the record has no value.
template <typename Value>
void addColumn(ChangedRow& row, const std::string& name, bool inKey, Value* before, Value* after) {
    if (inKey) row.key.push_back({name, literalOf(before ? before : after)});
    // An update holds a new value for the columns it changed alone.
    if (row.operation == ChangedRow::Operation::Update && !after) return;
    ChangedColumn column{name, {}, {}};
    if (before) column.before = SqlValue{true, literalOf(before)};
    if (after) column.after = SqlValue{true, literalOf(after)};
    row.columns.push_back(std::move(column));
}

// The change the reader stands on, its columns named by `names`.
ChangedRow changeOf(const ChangesetReader& reader, const std::vector<std::string>& names) {
    ChangedRow row;
    row.table = reader.table().name;
    row.operation = operationOf(static_cast<int>(reader.operation()));
    const auto valueAt = [](const std::vector<ChangesetValue>& record, std::size_t i) -> const ChangesetValue* {
        return i < record.size() && record[i].defined() ? &record[i] : nullptr;
    };
    const std::vector<unsigned>& keyPosition = reader.table().keyPosition;
    row.columns.reserve(row.operation == ChangedRow::Operation::Update ? 1 : keyPosition.size());
    for (std::size_t i = 0; i < keyPosition.size(); ++i)
        addColumn(row, names[i], keyPosition[i] != 0, valueAt(reader.before(), i), valueAt(reader.after(), i));
    return row;
}

// "column 3" for the third column of a table whose names are not known.
std::string columnByPosition(std::size_t index) { return "column " + std::to_string(index + 1); }

// The columns each table has now, read once a table.
class ColumnCache {
public:
    explicit ColumnCache(sqlite3* db) : db_(db) {}
    const std::vector<TableColumn>& of(const std::string& table) {
        auto found = tables_.find(table);
        if (found == tables_.end()) found = tables_.emplace(table, recordedColumns(readColumns(db_, table))).first;
        return found->second;
    }
    // The names of `count` columns by position, where the table has them.
    std::vector<std::string> names(const std::string& table, std::size_t count) {
        const std::vector<TableColumn>& columns = of(table);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < count; ++i) names.push_back(i < columns.size() ? columns[i].name : columnByPosition(i));
        return names;
    }

private:
    sqlite3* db_;
    std::map<std::string, std::vector<TableColumn>> tables_;
};

// The change SQLite's iterator stands on, as its conflict handler sees it.
ChangedRow currentChange(sqlite3_changeset_iter* iterator, ColumnCache& cache) {
    const char* table = nullptr;
    int columnCount = 0, operation = 0, indirect = 0;
    sqlite3changeset_op(iterator, &table, &columnCount, &operation, &indirect);
    unsigned char* keyFlags = nullptr;
    sqlite3changeset_pk(iterator, &keyFlags, nullptr);

    ChangedRow row;
    row.table = table;
    row.operation = operationOf(operation);
    const auto count = static_cast<std::size_t>(columnCount);
    const std::vector<std::string> names = cache.names(row.table, count);
    for (std::size_t i = 0; i < count; ++i) {
        sqlite3_value* before = nullptr;
        sqlite3_value* after = nullptr;
        if (operation != SQLITE_INSERT) sqlite3changeset_old(iterator, static_cast<int>(i), &before);
        if (operation != SQLITE_DELETE) sqlite3changeset_new(iterator, static_cast<int>(i), &after);
        addColumn(row, names[i], keyFlags[i] != 0, before, after);
    }
    return row;
}

// Whether a table still has, position by position, the columns and key
// that its changes were recorded with: SQLite skips, without a word, each
// change to one that has not.
bool tableMatches(const ChangesetTable& recorded, const std::vector<TableColumn>& today) {
    if (today.size() != recorded.keyPosition.size()) return false;
    for (std::size_t i = 0; i < today.size(); ++i)
        if (today[i].keyPosition != recorded.keyPosition[i]) return false;
    return true;
}

bool sameName(const std::string& a, const std::string& b) { return sqlite3_stricmp(a.c_str(), b.c_str()) == 0; }

std::string keyText(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return "(" + text + ")";
}

// How a recorded table's columns land in the table as it is now.
struct ColumnPlan {
    ChangesetTable today;
    std::vector<std::size_t> source;  // for each column now, the recorded one it takes, or kNone
    std::string unfilled;             // a column now that no recorded one fills, if any
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

// Matches the recorded columns to today's by name (SQLite's names ignore
// ASCII case). A recorded column that is gone, or a key made of other
// columns, makes the changes of no use: they would land in the wrong place.
ColumnPlan planFor(sqlite3* db, const RecordedTable& recorded) {
    const std::vector<TableColumn> today = recordedColumns(readColumns(db, recorded.name));
    if (today.empty()) throw ChangesetError("the table " + recorded.name + " is no longer in the database");
    ColumnPlan plan;
    plan.today.name = recorded.name;
    std::vector<std::string> keyNow, keyThen;
    for (const TableColumn& column : today) {
        plan.today.keyPosition.push_back(column.keyPosition);
        if (column.keyPosition != 0) keyNow.push_back(column.name);
        const auto match = std::find_if(recorded.columns.begin(), recorded.columns.end(),
                                        [&](const RecordedColumn& r) { return sameName(r.name, column.name); });
        plan.source.push_back(match == recorded.columns.end() ? ColumnPlan::kNone
                                                               : static_cast<std::size_t>(match - recorded.columns.begin()));
        if (match == recorded.columns.end() && plan.unfilled.empty()) plan.unfilled = column.name;
    }
    for (const RecordedColumn& column : recorded.columns) {
        if (column.keyPosition != 0) keyThen.push_back(column.name);
        if (std::none_of(today.begin(), today.end(), [&](const TableColumn& t) { return sameName(t.name, column.name); }))
            throw ChangesetError("the table " + recorded.name + " no longer has the column " + column.name);
    }
    const auto inKeyNow = [&](const std::string& name) {
        return std::any_of(keyNow.begin(), keyNow.end(), [&](const std::string& k) { return sameName(k, name); });
    };
    if (keyNow.size() != keyThen.size() || !std::all_of(keyThen.begin(), keyThen.end(), inKeyNow))
        throw ChangesetError("the key of the table " + recorded.name + " is no longer " + keyText(keyThen) + " but " +
                             keyText(keyNow));
    return plan;
}

std::vector<ChangesetValue> remapped(const std::vector<ChangesetValue>& values, const ColumnPlan& plan) {
    if (values.empty()) return values;
    std::vector<ChangesetValue> now;
    for (std::size_t source : plan.source) now.push_back(source == ColumnPlan::kNone ? ChangesetValue{} : values[source]);
    return now;
}

// The changeset written again in the column order each table has now, so
// that SQLite's own apply and conflict handling serve as they are. A column
// added since can stay out of an update, but not out of a whole row.
std::string reorderedForToday(sqlite3* db, const std::string& changeset, const std::vector<RecordedTable>& recorded) {
    checkChangeset(changeset, recorded);  // every byte checked, and the tables against `recorded`
    ChangesetReader reader(changeset);
    ChangesetWriter writer;
    ColumnPlan plan;
    while (reader.next()) {
        if (reader.startsTable()) {
            const std::string& name = reader.table().name;
            plan = planFor(db, *std::find_if(recorded.begin(), recorded.end(),
                                             [&](const RecordedTable& table) { return table.name == name; }));
            writer.startTable(plan.today);
        }
        if (!plan.unfilled.empty() && reader.operation() != ChangesetOperation::Update)
            throw ChangesetError("the table " + plan.today.name + " has a column (" + plan.unfilled +
                                 ") that the changes do not hold, and they insert or delete whole rows of it");
        writer.change(reader.operation(), reader.indirect(), remapped(reader.before(), plan),
                      remapped(reader.after(), plan));
    }
    return writer.take();
}

ChangeConflict::Kind conflictKind(int conflict) {
    switch (conflict) {
    case SQLITE_CHANGESET_DATA:
        return ChangeConflict::Kind::Changed;
    case SQLITE_CHANGESET_NOTFOUND:
        return ChangeConflict::Kind::Gone;
    case SQLITE_CHANGESET_CONFLICT:
        return ChangeConflict::Kind::Present;
    }
    return ChangeConflict::Kind::Constraint;
}

// What the apply's callbacks share. They run inside SQLite's C frames,
// where no exception may pass: one is kept in `failure`, the apply is
// aborted, and it is thrown once SQLite has returned.
struct ApplyContext {
    ColumnCache& columns;
    std::set<std::string, std::less<>> mismatchedTables;
    AppliedChanges& result;
    std::exception_ptr failure;
};

int skipMismatchedTable(void* context, const char* table) noexcept {
    auto& apply = *static_cast<ApplyContext*>(context);
    return apply.mismatchedTables.find(std::string_view(table)) == apply.mismatchedTables.end();
}

// Each conflict is noted and its change left out, so that every one is
// found in one pass; the caller rolls back when there is any.
int noteConflict(void* context, int conflict, sqlite3_changeset_iter* iterator) noexcept {
    auto& apply = *static_cast<ApplyContext*>(context);
    try {
        ChangeConflict noted{conflictKind(conflict), {}};
        // A foreign-key conflict is about the whole changeset: no change stands behind it.
        if (conflict != SQLITE_CHANGESET_FOREIGN_KEY) noted.change = currentChange(iterator, apply.columns);
        apply.result.conflicts.push_back(std::move(noted));
        return SQLITE_CHANGESET_OMIT;
    } catch (...) {
        apply.failure = std::current_exception();
        return SQLITE_CHANGESET_ABORT;
    }
}

// While it lives, no trigger fires on the connection: a changeset holds
// every row the triggers changed when it was recorded, and firing them
// again on its way back would change more than it restores.
class TriggersOff {
public:
    explicit TriggersOff(sqlite3* db) : db_(db) { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &wasOn_); }
    ~TriggersOff() { sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, wasOn_, nullptr); }
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    sqlite3* db_;
    int wasOn_ = 1;
};

}  // namespace

AppliedChanges applyChangeset(sqlite3* db, const std::string& changeset, const std::vector<RecordedTable>* byName) {
    const std::string toApply = byName ? reorderedForToday(db, changeset, *byName) : changeset;
    const int size = changesetSize(toApply);
    const TriggersOff triggersOff(db);
    ColumnCache columns(db);
    AppliedChanges result;
    ApplyContext context{columns, {}, result, nullptr};
    // The whole changeset is read here, and so checked, before SQLite's own
    // functions see a byte of it.
    ChangesetReader reader(toApply);
    std::vector<std::string> names;
    while (reader.next()) {
        const ChangesetTable& table = reader.table();
        if (reader.startsTable()) names = columns.names(table.name, table.keyPosition.size());
        ChangedRow change = changeOf(reader, names);
        result.rows.push_back(change);
        if (!tableMatches(table, columns.of(table.name))) {
            context.mismatchedTables.insert(table.name);
            result.conflicts.push_back({ChangeConflict::Kind::Mismatch, std::move(change)});
        }
    }
    // Inside the caller's transaction the apply takes no savepoint of its
    // own: the caller rolls back on any failure. With one, an error after
    // which SQLite ends the transaction itself (an interrupt, a full disk)
    // would reach the caller as the savepoint's "no such savepoint" instead.
    const int flags = sqlite3_get_autocommit(db) ? 0 : SQLITE_CHANGESETAPPLY_NOSAVEPOINT;
    const int rc = sqlite3changeset_apply_v2(db, size, const_cast<char*>(toApply.data()), &skipMismatchedTable,
                                             &noteConflict, &context, nullptr, nullptr, flags);
    if (context.failure) std::rethrow_exception(context.failure);
    if (rc != SQLITE_OK) throw DatabaseError({diagnosticOf(db, rc)}, "(applying a change record)");
    sortByTableAndKey(result.rows);
    return result;
}

}  // namespace dataaccess::detail

namespace dataaccess {

const char* describe(ChangeConflict::Kind kind) noexcept {
    switch (kind) {
    case ChangeConflict::Kind::Changed:
        return "changed since";
    case ChangeConflict::Kind::Gone:
        return "gone";
    case ChangeConflict::Kind::Present:
        return "already there";
    case ChangeConflict::Kind::Constraint:
        return "breaks a constraint";
    case ChangeConflict::Kind::Mismatch:
        return "its table no longer has the recorded columns";
    }
    return "";
}

std::string invertChangeset(const std::string& changeset) {
    int bytes = 0;
    void* data = nullptr;
    if (const int rc = sqlite3changeset_invert(detail::changesetSize(changeset), changeset.data(), &bytes, &data);
        rc != SQLITE_OK)
        detail::throwChangesetError(rc, "(inverting a change record)");
    std::string inverse(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
    sqlite3_free(data);
    return inverse;
}

namespace {

// The names of `given`'s columns, once it is checked to have the columns
// and key of the changeset's `table`.
std::vector<std::string> checkedNames(const detail::ChangesetTable& table, const RecordedTable& given) {
    if (given.columns.size() != table.keyPosition.size())
        throw ChangesetError("its changes of the table " + table.name + " have " +
                             std::to_string(table.keyPosition.size()) + " columns, not the " +
                             std::to_string(given.columns.size()) + " of the table");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < given.columns.size(); ++i) {
        if (given.columns[i].keyPosition != table.keyPosition[i])
            throw ChangesetError("its changes of the table " + table.name + " have another key than the table");
        names.push_back(given.columns[i].name);
    }
    return names;
}

// Walks `changeset`, checking each table it names against the one
// `tableNamed` gives for its name, and calls `visit` with each change and
// its table's column names. Returns how many tables it holds.
template <typename TableNamed, typename Visit>
std::size_t walkNamed(std::string_view changeset, TableNamed tableNamed, Visit visit) {
    detail::ChangesetReader reader(changeset);
    std::vector<std::string> names;
    while (reader.next()) {
        const detail::ChangesetTable& table = reader.table();
        if (reader.startsTable()) names = checkedNames(table, tableNamed(table.name));
        visit(reader, names);
    }
    return reader.tableCount();
}

// walkNamed against `tables`, which must be exactly the changeset's.
template <typename Visit>
void walkAgainst(std::string_view changeset, const std::vector<RecordedTable>& tables, Visit visit) {
    const auto tableNamed = [&](const std::string& name) -> const RecordedTable& {
        const auto given =
            std::find_if(tables.begin(), tables.end(), [&](const RecordedTable& t) { return t.name == name; });
        if (given == tables.end())
            throw ChangesetError("it holds changes of the table " + name + ", which is not among its tables");
        return *given;
    };
    const std::size_t tableCount = walkNamed(changeset, tableNamed, visit);
    if (tableCount != tables.size())
        throw ChangesetError("it holds changes of " + std::to_string(tableCount) + " tables, not of " +
                             std::to_string(tables.size()));
}

// A table of the main database of `db` as a changeset records it: its
// columns in the table's own order, without the generated and hidden ones.
RecordedTable recordedTable(sqlite3* db, const std::string& name) {
    RecordedTable table{name, {}};
    for (const detail::TableColumn& column : detail::recordedColumns(detail::readColumns(db, name)))
        table.columns.push_back({column.name, column.declaredType, column.keyPosition});
    return table;
}

}  // namespace

namespace detail {

void readTakenRecord(sqlite3* db, ChangeSet& record) {
    record.tables.clear();
    record.rows.clear();
    const auto tableNamed = [&](const std::string& name) -> const RecordedTable& {
        record.tables.push_back(recordedTable(db, name));
        return record.tables.back();
    };
    walkNamed(record.payload, tableNamed, [&](const ChangesetReader& reader, const std::vector<std::string>& names) {
        record.rows.push_back(changeOf(reader, names));
    });
    sortByTableAndKey(record.rows);
}

}  // namespace detail

std::vector<ChangedRow> readChangeset(std::string_view changeset, const std::vector<RecordedTable>& tables) {
    std::vector<ChangedRow> rows;
    walkAgainst(changeset, tables, [&](const detail::ChangesetReader& reader, const std::vector<std::string>& names) {
        rows.push_back(detail::changeOf(reader, names));
    });
    detail::sortByTableAndKey(rows);
    return rows;
}

std::size_t checkChangeset(std::string_view changeset, const std::vector<RecordedTable>& tables) {
    std::size_t changes = 0;
    walkAgainst(changeset, tables, [&](const detail::ChangesetReader&, const std::vector<std::string>&) { ++changes; });
    return changes;
}

std::vector<RecordedTable> tablesOf(std::string_view changeset) {
    detail::ChangesetReader reader(changeset);
    std::vector<RecordedTable> tables;
    while (reader.next()) {
        if (!reader.startsTable()) continue;
        RecordedTable table{reader.table().name, {}};
        const std::vector<unsigned>& keyPosition = reader.table().keyPosition;
        for (std::size_t i = 0; i < keyPosition.size(); ++i)
            table.columns.push_back({detail::columnByPosition(i), std::string(), keyPosition[i]});
        tables.push_back(std::move(table));
    }
    return tables;
}

}  // namespace dataaccess
