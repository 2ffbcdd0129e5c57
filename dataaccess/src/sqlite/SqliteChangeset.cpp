#include "SqliteChangeset.h"
#include "SqliteHandles.h"
#include "SqlLiteral.h"

#include "dataaccess/DatabaseError.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace dataaccess::detail {
namespace {

[[noreturn]] void throwChangesetError(int rc, const char* doing) {
    throw DatabaseError({diagnosticOf(nullptr, rc)}, doing);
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

bool isWholeNumber(const std::string& literal) {
    const std::size_t digits = literal.rfind('-', 0) == 0 ? 1 : 0;
    return literal.size() > digits && literal.find_first_not_of("0123456789", digits) == std::string::npos;
}

// Whole numbers by value (a shorter one of the same sign is the smaller),
// anything else as text.
bool literalBefore(const std::string& a, const std::string& b) {
    if (!isWholeNumber(a) || !isWholeNumber(b)) return a < b;
    const bool aNegative = a[0] == '-', bNegative = b[0] == '-';
    if (aNegative != bNegative) return aNegative;
    if (a.size() != b.size()) return (a.size() < b.size()) != aNegative;
    return (a < b) != aNegative && a != b;
}

// A changeset holds its rows in the order of SQLite's hash table; a reader
// wants them by table and key, whole numbers by their value.
void sortByTableAndKey(std::vector<ChangedRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const ChangedRow& a, const ChangedRow& b) {
        if (a.table != b.table) return a.table < b.table;
        return std::lexicographical_compare(
            a.key.begin(), a.key.end(), b.key.begin(), b.key.end(),
            [](const auto& x, const auto& y) { return literalBefore(x.literal, y.literal); });
    });
}

// A table's columns as the database has them now.
struct TableColumns {
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<bool> inKey;
    std::vector<bool> notNull;
};

TableColumns readColumns(sqlite3* db, const std::string& table) {
    const StatementHandle statement = prepared(db, "PRAGMA main.table_info(" + quotedIdentifier(table) + ")");
    sqlite3_stmt* raw = statement.get();
    TableColumns columns;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const auto* value = sqlite3_column_text(raw, column);
            return std::string(value ? reinterpret_cast<const char*>(value) : "");
        };
        columns.names.push_back(text(1));
        columns.types.push_back(text(2));
        columns.notNull.push_back(sqlite3_column_int(raw, 3) != 0);
        columns.inKey.push_back(sqlite3_column_int(raw, 5) != 0);
    }
    return columns;
}

// "a IS NULL OR b IS NULL" over the key's columns that may hold NULL; empty
// when none may. An INTEGER PRIMARY KEY is the rowid, never NULL.
std::string nullKeyCondition(const TableColumns& columns) {
    const auto keyColumns = std::count(columns.inKey.begin(), columns.inKey.end(), true);
    std::string condition;
    for (std::size_t i = 0; i < columns.names.size(); ++i) {
        if (!columns.inKey[i] || columns.notNull[i]) continue;
        if (keyColumns == 1 && sqlite3_stricmp(columns.types[i].c_str(), "INTEGER") == 0) continue;
        condition += (condition.empty() ? "" : " OR ") + quotedIdentifier(columns.names[i]) + " IS NULL";
    }
    return condition;
}

// Whether the query `sql` yields a row.
bool anyRow(sqlite3* db, const std::string& sql) { return sqlite3_step(prepared(db, sql).get()) == SQLITE_ROW; }

// Column names looked up once a table.
class ColumnCache {
public:
    explicit ColumnCache(sqlite3* db) : db_(db) {}
    const TableColumns& of(const std::string& table) {
        auto found = tables_.find(table);
        if (found == tables_.end()) found = tables_.emplace(table, readColumns(db_, table)).first;
        return found->second;
    }

private:
    sqlite3* db_;
    std::map<std::string, TableColumns> tables_;
};

// The change the iterator stands on.
ChangedRow currentChange(sqlite3_changeset_iter* iterator, ColumnCache& cache) {
    const char* table = nullptr;
    int columnCount = 0, operation = 0, indirect = 0;
    sqlite3changeset_op(iterator, &table, &columnCount, &operation, &indirect);
    unsigned char* keyFlags = nullptr;
    sqlite3changeset_pk(iterator, &keyFlags, nullptr);

    ChangedRow row;
    row.table = table;
    row.operation = operation == SQLITE_INSERT   ? ChangedRow::Operation::Insert
                    : operation == SQLITE_DELETE ? ChangedRow::Operation::Delete
                                                 : ChangedRow::Operation::Update;
    const TableColumns& columns = cache.of(row.table);
    for (std::size_t i = 0; i < static_cast<std::size_t>(columnCount); ++i) {
        const std::string name = i < columns.names.size() ? columns.names[i] : "column " + std::to_string(i + 1);
        sqlite3_value* before = nullptr;
        sqlite3_value* after = nullptr;
        if (operation != SQLITE_INSERT) sqlite3changeset_old(iterator, static_cast<int>(i), &before);
        if (operation != SQLITE_DELETE) sqlite3changeset_new(iterator, static_cast<int>(i), &after);
        if (keyFlags[i]) row.key.push_back({name, literalOf(before ? before : after)});
        // An update holds a new value for the columns it changed alone.
        if (operation == SQLITE_UPDATE && !after) continue;
        ChangedColumn column{name, {}, {}};
        if (before) column.before = SqlValue{true, literalOf(before)};
        if (after) column.after = SqlValue{true, literalOf(after)};
        row.columns.push_back(std::move(column));
    }
    return row;
}

// Walks a changeset, finalizing the iterator whatever happens.
template <typename Visit>
void forEachChange(const std::string& changeset, Visit visit) {
    sqlite3_changeset_iter* raw = nullptr;
    if (const int rc = sqlite3changeset_start(&raw, static_cast<int>(changeset.size()),
                                              const_cast<char*>(changeset.data()));
        rc != SQLITE_OK)
        throwChangesetError(rc, "(reading a change record)");
    std::unique_ptr<sqlite3_changeset_iter, int (*)(sqlite3_changeset_iter*)> iterator(raw, sqlite3changeset_finalize);
    while (sqlite3changeset_next(raw) == SQLITE_ROW) visit(raw);
    if (const int rc = sqlite3changeset_finalize(iterator.release()); rc != SQLITE_OK)
        throwChangesetError(rc, "(reading a change record)");
}

// Whether the table still has the columns and key that the change was
// recorded with: SQLite skips, without a word, each change to one that has not.
bool tableMatches(sqlite3_changeset_iter* iterator, const TableColumns& columns) {
    const char* table = nullptr;
    int columnCount = 0, operation = 0, indirect = 0;
    sqlite3changeset_op(iterator, &table, &columnCount, &operation, &indirect);
    unsigned char* keyFlags = nullptr;
    sqlite3changeset_pk(iterator, &keyFlags, nullptr);
    if (columns.names.size() < static_cast<std::size_t>(columnCount)) return false;
    for (std::size_t i = 0; i < static_cast<std::size_t>(columnCount); ++i)
        if (columns.inKey[i] != (keyFlags[i] != 0)) return false;
    return true;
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

struct ApplyContext {
    ColumnCache& columns;
    std::set<std::string> mismatchedTables;
    AppliedChanges& result;
};

int skipMismatchedTable(void* context, const char* table) {
    return static_cast<ApplyContext*>(context)->mismatchedTables.count(table) == 0;
}

// Each conflict is noted and its change left out, so that every one is
// found in one pass; the caller rolls back when there is any.
int noteConflict(void* context, int conflict, sqlite3_changeset_iter* iterator) {
    auto& apply = *static_cast<ApplyContext*>(context);
    ChangeConflict noted{conflictKind(conflict), {}};
    // A foreign-key conflict is about the whole changeset: no change stands behind it.
    if (conflict != SQLITE_CHANGESET_FOREIGN_KEY) noted.change = currentChange(iterator, apply.columns);
    apply.result.conflicts.push_back(std::move(noted));
    return SQLITE_CHANGESET_OMIT;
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

SqliteCapture::SqliteCapture(sqlite3* db) : db_(db) {
    if (const int rc = sqlite3session_create(db, "main", &session_); rc != SQLITE_OK)
        throwChangesetError(rc, "(starting to record changes)");
    // The running size of the changeset is of no use here, and costs time on every row.
    int noSize = 0;
    sqlite3session_object_config(session_, SQLITE_SESSION_OBJCONFIG_SIZE, &noSize);
    if (const int rc = sqlite3session_attach(session_, nullptr); rc != SQLITE_OK) {
        sqlite3session_delete(session_);
        throwChangesetError(rc, "(starting to record changes)");
    }
    sqlite3_update_hook(db, &SqliteCapture::onRowChanged, this);
}

SqliteCapture::~SqliteCapture() {
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3session_delete(session_);
}

void SqliteCapture::onRowChanged(void* capture, int, const char* database, const char* table, long long) noexcept {
    auto& self = *static_cast<SqliteCapture*>(capture);
    // Called for every row: a statement changes the same table row after
    // row, which is told without a lookup.
    if (std::strcmp(database, "main") != 0 || self.lastTable_ == table) return;
    try {
        self.changedTables_.emplace(table);
        self.lastTable_ = table;
    } catch (...) {
        // Out of memory: the session's own record fails the same way.
    }
}

ChangeSet SqliteCapture::take() const {
    int bytes = 0;
    void* data = nullptr;
    if (const int rc = sqlite3session_changeset(session_, &bytes, &data); rc != SQLITE_OK)
        throwChangesetError(rc, "(taking the record of changes)");
    ChangeSet record;
    record.changeset.assign(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
    sqlite3_free(data);
    record.rows = readChangeset(db_, record.changeset);
    record.unrecorded = unrecordedTables();
    return record;
}

// The session records nothing of a table without a declared primary key,
// nor a row whose key is NULL (which SQLite allows in a key that is not an
// INTEGER PRIMARY KEY). A changed table holding such a row is named, as
// one of its changed rows may be that one.
std::vector<UnrecordedTable> SqliteCapture::unrecordedTables() const {
    std::vector<UnrecordedTable> unrecorded;
    for (const std::string& table : changedTables_) {
        const TableColumns columns = readColumns(db_, table);
        if (std::find(columns.inKey.begin(), columns.inKey.end(), true) == columns.inKey.end()) {
            unrecorded.push_back({table, "it has no declared primary key"});
            continue;
        }
        const std::string condition = nullKeyCondition(columns);
        if (!condition.empty() && anyRow(db_, "SELECT 1 FROM main." + quotedIdentifier(table) + " WHERE " + condition))
            unrecorded.push_back({table, "it holds rows whose primary key is NULL"});
    }
    return unrecorded;
}

std::vector<ChangedRow> readChangeset(sqlite3* db, const std::string& changeset) {
    ColumnCache columns(db);
    std::vector<ChangedRow> rows;
    forEachChange(changeset, [&](sqlite3_changeset_iter* iterator) { rows.push_back(currentChange(iterator, columns)); });
    sortByTableAndKey(rows);
    return rows;
}

AppliedChanges applyChangeset(sqlite3* db, const std::string& changeset) {
    const TriggersOff triggersOff(db);
    ColumnCache columns(db);
    AppliedChanges result;
    ApplyContext context{columns, {}, result};
    forEachChange(changeset, [&](sqlite3_changeset_iter* iterator) {
        ChangedRow change = currentChange(iterator, columns);
        result.rows.push_back(change);
        if (!tableMatches(iterator, columns.of(change.table))) {
            context.mismatchedTables.insert(change.table);
            result.conflicts.push_back({ChangeConflict::Kind::Mismatch, std::move(change)});
        }
    });
    const int rc = sqlite3changeset_apply(db, static_cast<int>(changeset.size()), const_cast<char*>(changeset.data()),
                                          &skipMismatchedTable, &noteConflict, &context);
    if (rc != SQLITE_OK)
        throw DatabaseError({diagnosticOf(db, rc)}, "(applying a change record)");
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
    if (const int rc = sqlite3changeset_invert(static_cast<int>(changeset.size()), changeset.data(), &bytes, &data);
        rc != SQLITE_OK)
        detail::throwChangesetError(rc, "(inverting a change record)");
    std::string inverse(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
    sqlite3_free(data);
    return inverse;
}

}  // namespace dataaccess
