#include "SqliteCapture.h"

#include "SqlLiteral.h"
#include "SqliteChangeset.h"
#include "SqliteHandles.h"
#include "SqliteSchema.h"

#include "editdb/dataaccess/ChangesetError.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/SqliteChangesetFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dataaccess::detail {
namespace {

[[noreturn]] void throwSessionError(int rc, const char* doing) { throw DatabaseError({diagnosticOf(nullptr, rc)}, doing); }

}  // namespace

// The filter is set before the session attaches to every table, so that
// the session asks it about each table the first time one of its rows
// changes.
SqliteCapture::SqliteCapture(sqlite3* db) : db_(db) {
    for (auto& [table, column] : tablesWithGeneratedColumns(db)) generated_.emplace(table, column);
    if (const int rc = sqlite3session_create(db, "main", &session_); rc != SQLITE_OK)
        throwSessionError(rc, "(starting to record changes)");
    // The running size of the changeset is of no use here, and costs time on every row.
    int noSize = 0;
    sqlite3session_object_config(session_, SQLITE_SESSION_OBJCONFIG_SIZE, &noSize);
    sqlite3session_table_filter(session_, &SqliteCapture::admitTable, this);
    if (const int rc = sqlite3session_attach(session_, nullptr); rc != SQLITE_OK) {
        sqlite3session_delete(session_);
        throwSessionError(rc, "(starting to record changes)");
    }
    sqlite3_update_hook(db, &SqliteCapture::onRowChanged, this);
}

SqliteCapture::~SqliteCapture() {
    sqlite3_update_hook(db_, nullptr, nullptr);
    if (session_) sqlite3session_delete(session_);
}

void SqliteCapture::onRowChanged(void* capture, int, const char* database, const char* table, long long) noexcept {
    auto& self = *static_cast<SqliteCapture*>(capture);
    // Called for every row: a statement changes the same table row after
    // row, which is told without a lookup.
    if (std::strcmp(database, "main") != 0 || self.lastTable_ == table) return;
    self.noteChanged(table);
}

// Asked, from inside SQLite, about a table a row of which is about to
// change; asked again for every row of a table it turned away. A table
// turned away is noted as changed here: the update hook misses WITHOUT
// ROWID tables.
int SqliteCapture::admitTable(void* capture, const char* table) noexcept {
    auto& self = *static_cast<SqliteCapture*>(capture);
    if (self.generated_.find(std::string_view(table)) == self.generated_.end()) return 1;
    self.noteChanged(table);
    return 0;
}

// No exception may leave a callback through SQLite's C frames: one is kept
// for take() to throw.
void SqliteCapture::noteChanged(const char* table) {
    try {
        if (changedTables_.find(std::string_view(table)) == changedTables_.end()) changedTables_.emplace(table);
        lastTable_ = table;
    } catch (...) {
        if (!hookFailure_) hookFailure_ = std::current_exception();
    }
}

ChangeSet SqliteCapture::take() {
    if (!session_) throw std::logic_error("SqliteCapture::take: the record was taken already");
    if (hookFailure_) std::rethrow_exception(hookFailure_);
    int bytes = 0;
    void* data = nullptr;
    if (const int rc = sqlite3session_changeset(session_, &bytes, &data); rc != SQLITE_OK)
        throw DatabaseError({diagnosticOf(db_, rc)}, "(taking the record of changes)");
    sqlite3session_delete(session_);
    session_ = nullptr;
    ChangeSet record;
    record.kind = ChangeRecordKind::SqliteChangeset;
    record.payload.assign(static_cast<const char*>(data), static_cast<std::size_t>(bytes));
    sqlite3_free(data);
    readTakenRecord(db_, record);
    record.unrecorded = unrecordedTables();
    return record;
}

// The session records nothing of a table without a declared primary key,
// nor a row whose key is NULL (which SQLite allows in a key that is not an
// INTEGER PRIMARY KEY), nor, here, a table with a generated column. A
// changed table holding such a row is named, as one of its changed rows
// may be that one.
std::vector<UnrecordedTable> SqliteCapture::unrecordedTables() const {
    std::vector<UnrecordedTable> unrecorded;
    for (const std::string& table : changedTables_) {
        if (const auto generated = generated_.find(table); generated != generated_.end()) {
            unrecorded.push_back({table, "it has a generated column (" + generated->second +
                                             "), which SQLite's record of changes cannot hold"});
            continue;
        }
        const std::vector<TableColumn> columns = readColumns(db_, table);
        if (std::none_of(columns.begin(), columns.end(), [](const TableColumn& c) { return c.keyPosition != 0; })) {
            unrecorded.push_back({table, "it has no declared primary key"});
            continue;
        }
        const std::string condition = nullKeyCondition(columns);
        if (condition.empty()) continue;
        const std::string sql = "SELECT 1 FROM main." + quotedIdentifier(table) + " WHERE " + condition;
        if (stepRow(db_, prepared(db_, sql).get(), sql))
            unrecorded.push_back({table, "it holds rows whose primary key is NULL"});
    }
    return unrecorded;
}

}  // namespace dataaccess::detail
