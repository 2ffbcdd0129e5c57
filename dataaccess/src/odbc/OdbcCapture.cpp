#include "OdbcCapture.h"

#include "OdbcValues.h"
#include "StatementClassifier.h"

#include "editdb/dataaccess/ChangesetError.h"
#include "editdb/dataaccess/DatabaseError.h"
#include "editdb/dataaccess/UnsupportedError.h"
#include "editdb/dataaccess/Utf16.h"

#include <algorithm>
#include <stdexcept>

namespace dataaccess::detail::odbc {
namespace {

using Clock = std::chrono::steady_clock;
using Values = std::vector<RecordValue>;

// The key columns' values in a form that orders and compares rows: each
// value's length before it, NULL apart from the empty text.
std::string keyString(const Values& key) {
    std::string text;
    for (const RecordValue& value : key) {
        if (value.isNull) {
            text += "N;";
            continue;
        }
        text += std::to_string(value.text.size()) + ":" + value.text;
    }
    return text;
}

std::string displayName(const std::vector<std::string>& name) {
    std::string text;
    for (const std::string& part : name) text += (text.empty() ? "" : ".") + part;
    return text;
}

// The table's key columns, as indices into its columns, in key order.
std::vector<std::size_t> keyColumns(const TableInfo& table) {
    std::vector<std::size_t> key;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].keyPosition != 0) key.push_back(i);
    std::sort(key.begin(), key.end(), [&](std::size_t a, std::size_t b) {
        return table.columns[a].keyPosition < table.columns[b].keyPosition;
    });
    return key;
}

Values pick(const Values& row, const std::vector<std::size_t>& columns) {
    Values picked;
    for (std::size_t column : columns) picked.push_back(row.at(column));
    return picked;
}

// A text literal in single quotes, the quote doubled: for a time zone's
// name, which SET takes as no parameter.
std::string quotedText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A driver counts either the rows whose values an UPDATE changed (MariaDB
// by default) or the rows its condition found (PostgreSQL, SQLite, and
// MariaDB with the connection's FOUND_ROWS option); a count that is
// neither means rows changed that the record did not read, or the other
// way round.
bool countAgrees(std::int64_t counted, std::int64_t differing, std::int64_t read) {
    return counted == differing || counted == read;
}

}  // namespace

// What the record holds of one row: its values, every column, before the
// first statement that changed it and after the last one.
struct RowEntry {
    Values key;
    Values before;
    Values after;
};

// One table the record has read: how it was described, and its rows in
// the order they first changed.
struct TableEntry {
    TableInfo info;
    std::vector<std::size_t> key;
    std::vector<RowEntry> rows;
    std::map<std::string, std::size_t> rowIndex;  // keyString -> rows
};

// The rows an UPDATE is about to change, read before it runs.
struct PendingUpdate {
    std::size_t table = 0;
    std::vector<Values> rows;
};

struct OdbcCapture::Impl {
    std::shared_ptr<const Connection> connection;
    std::string dbmsName;
    ServerKind server = ServerKind::Unknown;
    std::function<bool()> inTransaction;
    StatementGuard guard;

    bool recording = false;
    RecordOrigin origin;
    SqlDialect dialect;
    std::string quote;
    std::vector<TableEntry> tables;
    std::map<std::vector<std::string>, std::size_t> tableIndex;
    std::vector<UnrecordedTable> unrecorded;
    std::vector<RecordRead> reads;
    std::size_t texts = 0;  // the caller's texts since startRecord
    bool afterPhase = false;
    std::optional<PendingUpdate> pending;

    // Runs one statement of the capture's own: through the guard, so that
    // a cancelled session refuses it, and timed into the record's reads.
    template <typename Body>
    void run(const Statement& statement, const std::u16string& sql, Body body);
    std::vector<std::vector<std::optional<std::string>>> catalogRows(const std::string& sql);
    CatalogQuery catalogQuery();

    std::size_t tableFor(const std::vector<std::string>& name);
    void refuse(const std::string& table, const std::string& reason);
    std::string lockingRead(const std::vector<std::string>& columns, const std::string& from,
                            const std::string& condition) const;
    std::vector<Values> readRows(const Statement& statement, const std::vector<const ColumnInfo*>& columns,
                                 const std::u16string& sql) const;
    void readBefore(const ClassifiedStatement& update);
    std::map<std::string, Values> readByKey(const TableEntry& table, const std::vector<Values>& keys);
    void compareAfter(std::int64_t rowsChanged);
    void keep(TableEntry& table, const Values& key, const Values& before, const Values& after);
    OdbcRecord record() const;

    // applyRecord's parts.
    void checkTableNow(const TableInfo& recorded, const TableInfo& now, ColumnMatch match, bool& mismatch) const;
    std::optional<ChangeConflict::Kind> applyRow(const TableInfo& table, const RowChange& row);
};

template <typename Body>
void OdbcCapture::Impl::run(const Statement& statement, const std::u16string& sql, Body body) {
    const auto started = Clock::now();
    const std::shared_ptr<void> running = guard ? guard(statement, sql) : nullptr;
    body();
    if (!recording) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started);
    const std::size_t forText = std::max<std::size_t>(texts, 1);
    std::string text = toUtf8(sql);
    // A prepared text run again for the next batch of keys is one read.
    if (!reads.empty() && reads.back().forText == forText && reads.back().afterText == afterPhase &&
        reads.back().statement == text) {
        reads.back().elapsed += elapsed;
        return;
    }
    reads.push_back(RecordRead{std::move(text), elapsed, forText, afterPhase});
}

std::vector<std::vector<std::optional<std::string>>> OdbcCapture::Impl::catalogRows(const std::string& sql) {
    const std::u16string text = fromUtf8(sql);
    const Statement statement(connection);
    std::vector<std::vector<std::optional<std::string>>> rows;
    run(statement, text, [&] {
        if (executeDirect(statement, text) != SQL_NO_DATA) rows = fetchTextRows(statement, text);
    });
    return rows;
}

CatalogQuery OdbcCapture::Impl::catalogQuery() {
    return [this](const std::string& sql) { return catalogRows(sql); };
}

// The table's entry, described the first time an UPDATE names it in this
// record, so that a table altered since an earlier record is seen afresh.
// Its reads name it as the catalog does.
std::size_t OdbcCapture::Impl::tableFor(const std::vector<std::string>& name) {
    if (const auto found = tableIndex.find(name); found != tableIndex.end()) return found->second;
    TableEntry entry;
    entry.info = describeTable(connection, server, name, catalogQuery());
    entry.key = keyColumns(entry.info);
    // The catalog names the table as the server does: two spellings of one
    // table in the statements share its rows.
    for (std::size_t known = 0; known < tables.size(); ++known)
        if (!entry.info.columns.empty() && tables[known].info.name == entry.info.name) {
            tableIndex.emplace(name, known);
            return known;
        }
    tables.push_back(std::move(entry));
    tableIndex.emplace(name, tables.size() - 1);
    return tables.size() - 1;
}

void OdbcCapture::Impl::refuse(const std::string& table, const std::string& reason) {
    for (const UnrecordedTable& known : unrecorded)
        if (known.table == table && known.reason == reason) return;
    unrecorded.push_back(UnrecordedTable{table, reason});
}

// The server's locking read of `columns` (quoted already) from `from`
// (verbatim, or a quoted name): the rows it returns stay as read, and no
// other writer slips a row into the range it scanned, until the commit.
// SQLite needs no lock of its own: its transaction's locks serialise writers.
std::string OdbcCapture::Impl::lockingRead(const std::vector<std::string>& columns,
                                           const std::string& from, const std::string& condition) const {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += " FROM " + from;
    if (server == ServerKind::SqlServer) sql += " WITH (UPDLOCK, HOLDLOCK)";
    if (!condition.empty()) sql += " WHERE " + condition;
    if (server == ServerKind::MariaDb || server == ServerKind::PostgreSql) sql += " FOR UPDATE";
    return sql;
}

// Every row of the statement's result, each value in its exact form.
std::vector<Values> OdbcCapture::Impl::readRows(const Statement& statement,
                                                const std::vector<const ColumnInfo*>& columns,
                                                const std::u16string& sql) const {
    std::vector<Values> rows;
    while (statement.check(SQLFetch(statement.get()), sql) != SQL_NO_DATA) {
        Values row;
        row.reserve(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            row.push_back(readValue(statement, static_cast<SQLUSMALLINT>(i + 1), *columns[i], sql));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Before an UPDATE the record can follow: the rows its own condition
// selects, every column, read with the server's locking read.
void OdbcCapture::Impl::readBefore(const ClassifiedStatement& update) {
    const std::size_t index = tableFor(update.table);
    TableEntry& table = tables[index];
    const std::string name = displayName(table.info.name);
    if (const std::optional<std::string> why =
            whyUnfollowable(server, table.info, update.assigned, catalogQuery(), dbmsName))
        return refuse(name, *why);
    std::vector<std::string> columns;
    std::vector<const ColumnInfo*> infos;
    for (const ColumnInfo& column : table.info.columns) {
        columns.push_back(quoteIdentifier(column.name, quote));
        infos.push_back(&column);
    }
    const std::u16string sql = fromUtf8(lockingRead(columns, update.target, update.condition));
    const Statement statement(connection);
    PendingUpdate read{index, {}};
    run(statement, sql, [&] {
        if (executeDirect(statement, sql) != SQL_NO_DATA) read.rows = readRows(statement, infos, sql);
    });
    for (const Values& row : read.rows) {
        const Values key = pick(row, table.key);
        if (std::any_of(key.begin(), key.end(), [](const RecordValue& v) { return v.isNull; }))
            return refuse(name, "it holds rows whose primary key is NULL");
    }
    pending = std::move(read);
}

// The rows of `keys` as they are now, every column, by primary key: a
// prepared SELECT takes a batch of keys at a time (OR of the key's
// equalities). On MariaDB, 30,000 rows read back in about 0.2 s so, and
// in 2 to 4 s with a round trip per row. A hundred keys stay well inside
// SQL Server's 2,100 parameters for any key of up to 21 columns.
std::map<std::string, Values> OdbcCapture::Impl::readByKey(const TableEntry& table, const std::vector<Values>& keys) {
    constexpr std::size_t kBatch = 100;
    std::vector<std::string> columns;
    std::vector<const ColumnInfo*> infos;
    for (const ColumnInfo& column : table.info.columns) {
        columns.push_back(quoteIdentifier(column.name, quote));
        infos.push_back(&column);
    }
    std::string match = "(";
    for (std::size_t k = 0; k < table.key.size(); ++k)
        match += (k ? " AND " : "") + quoteIdentifier(table.info.columns[table.key[k]].name, quote) + " = ?";
    match += ")";
    std::map<std::string, Values> found;
    for (std::size_t first = 0; first < keys.size();) {
        const std::size_t count = std::min(kBatch, keys.size() - first);
        std::string condition;
        for (std::size_t i = 0; i < count; ++i) condition += (i ? " OR " : "") + match;
        std::string sqlText = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) sqlText += (i ? ", " : "") + columns[i];
        sqlText += " FROM " + quoteTableName(table.info.name, quote) + " WHERE " + condition;
        const std::u16string sql = fromUtf8(sqlText);
        const Statement statement(connection);
        std::u16string text(sql);
        statement.check(SQLPrepareW(statement.get(), wide(text), static_cast<SQLINTEGER>(text.size())), sql);
        BoundParameters parameters;
        // Every full batch runs the same prepared text; the last, shorter
        // one a text of its own.
        for (; first < keys.size() && keys.size() - first >= count; first += count) {
            parameters.clear();
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t k = 0; k < table.key.size(); ++k)
                    parameters.add(keys[first + i][k], table.info.columns[table.key[k]]);
            run(statement, sql, [&] {
                parameters.bindTo(statement, sql);
                if (statement.check(SQLExecute(statement.get()), sql) != SQL_NO_DATA)
                    for (Values& row : readRows(statement, infos, sql)) {
                        std::string key = keyString(pick(row, table.key));
                        found.emplace(std::move(key), std::move(row));
                    }
                statement.check(SQLFreeStmt(statement.get(), SQL_CLOSE), sql);
            });
        }
    }
    return found;
}

// After the UPDATE: each row read before, read again by key; the rows
// whose values differ are kept, and the driver's count of changed rows
// must agree with them (or, in found-rows mode, with the rows read).
void OdbcCapture::Impl::compareAfter(std::int64_t rowsChanged) {
    PendingUpdate update = std::move(*pending);
    pending.reset();
    TableEntry& table = tables[update.table];
    const std::string name = displayName(table.info.name);
    std::vector<Values> keys;
    for (const Values& row : update.rows) keys.push_back(pick(row, table.key));
    const std::map<std::string, Values> now = keys.empty() ? std::map<std::string, Values>() : readByKey(table, keys);
    std::int64_t differing = 0;
    for (std::size_t i = 0; i < update.rows.size(); ++i) {
        const auto after = now.find(keyString(keys[i]));
        if (after == now.end()) {
            refuse(name, "a row it read before the UPDATE was gone after it");
            continue;
        }
        if (after->second == update.rows[i]) continue;
        ++differing;
        keep(table, keys[i], update.rows[i], after->second);
    }
    const auto read = static_cast<std::int64_t>(update.rows.size());
    if (rowsChanged < 0) refuse(name, "the driver did not count the rows the UPDATE changed");
    else if (!countAgrees(rowsChanged, differing, read))
        refuse(name, "the driver counted " + std::to_string(rowsChanged) + " changed rows where the record saw " +
                         std::to_string(differing));
}

// A row changed again keeps the values it had before its first change.
void OdbcCapture::Impl::keep(TableEntry& table, const Values& key, const Values& before, const Values& after) {
    const std::string index = keyString(key);
    if (const auto known = table.rowIndex.find(index); known != table.rowIndex.end()) {
        table.rows[known->second].after = after;
        return;
    }
    table.rowIndex.emplace(index, table.rows.size());
    table.rows.push_back(RowEntry{key, before, after});
}

// The record as it stands: a row whose last values are its first ones
// again is left out, as SQLite's changeset leaves it out. A generated
// column is never among a row's changes: the server computes it again from
// the columns a revert puts back, and refuses to have it set.
OdbcRecord OdbcCapture::Impl::record() const {
    OdbcRecord taken;
    taken.origin = origin;
    for (const TableEntry& table : tables) {
        TableChanges changes{table.info, {}};
        for (const RowEntry& row : table.rows) {
            RowChange change;
            change.key = row.key;
            for (std::size_t c = 0; c < row.before.size(); ++c) {
                if (row.before[c] == row.after[c] || table.info.columns[c].generated) continue;
                change.columns.push_back(c);
                change.before.push_back(row.before[c]);
                change.after.push_back(row.after[c]);
            }
            if (!change.columns.empty()) changes.rows.push_back(std::move(change));
        }
        if (!changes.rows.empty()) taken.tables.push_back(std::move(changes));
    }
    return taken;
}

OdbcCapture::OdbcCapture(std::shared_ptr<const Connection> connection, std::string dbmsName,
                         std::function<bool()> inTransaction, StatementGuard guard)
    : impl_(std::make_unique<Impl>()) {
    impl_->connection = std::move(connection);
    impl_->server = serverKindOf(dbmsName);
    impl_->dbmsName = std::move(dbmsName);
    impl_->inTransaction = std::move(inTransaction);
    impl_->guard = std::move(guard);
}

OdbcCapture::~OdbcCapture() = default;

// The origin, the dialect and the quote are read once per record: the
// server's statements about them are the record's first reads.
void OdbcCapture::startRecord() {
    if (!impl_->inTransaction())
        throw std::logic_error("a change record over ODBC needs an open transaction: its locks keep the rows read");
    Impl& s = *impl_;
    s.recording = true;
    s.tables.clear();
    s.tableIndex.clear();
    s.unrecorded.clear();
    s.reads.clear();
    s.texts = 0;
    s.afterPhase = false;
    s.pending.reset();
    s.origin = RecordOrigin{s.dbmsName.empty() ? infoText(*s.connection, SQL_DBMS_NAME) : s.dbmsName,
                            infoText(*s.connection, SQL_DBMS_VER), infoText(*s.connection, SQL_DATABASE_NAME), ""};
    if (s.server == ServerKind::MariaDb) {
        const auto rows = s.catalogRows("SELECT @@session.time_zone");
        if (!rows.empty() && !rows.front().empty() && rows.front().front()) s.origin.timeZone = *rows.front().front();
    }
    s.dialect = dialectOf(s.server, s.catalogQuery());
    s.quote = identifierQuote(*s.connection);
}

ChangeSet OdbcCapture::takeRecord() {
    if (!impl_->recording) throw std::logic_error("takeRecord: no record was started");
    Impl& s = *impl_;
    s.recording = false;
    s.pending.reset();
    ChangeSet taken = toChangeSet(s.record());
    taken.unrecorded = std::move(s.unrecorded);
    taken.reads = std::move(s.reads);
    s.tables.clear();
    s.tableIndex.clear();
    return taken;
}

// A text the record cannot follow is named by its table where the
// statement names one, by its place among the caller's texts otherwise.
void OdbcCapture::beforeText(std::u16string_view sql) {
    Impl& s = *impl_;
    if (!s.recording) return;
    // A text that failed left its reads without an afterText.
    s.pending.reset();
    ++s.texts;
    s.afterPhase = false;
    const std::vector<ClassifiedStatement> statements = classifyStatements(toUtf8(sql), s.dialect);
    const std::string where = "(statement " + std::to_string(s.texts) + ")";
    const bool allQueries = std::all_of(statements.begin(), statements.end(), [](const ClassifiedStatement& st) {
        return st.kind == ClassifiedStatement::Kind::Query;
    });
    if (allQueries) return;
    if (statements.size() > 1) {
        for (const ClassifiedStatement& statement : statements)
            if (statement.kind != ClassifiedStatement::Kind::Query)
                s.refuse(statement.table.empty() ? where : displayName(statement.table),
                         "the record cannot follow a text of several statements that are not all queries");
        return;
    }
    const ClassifiedStatement& statement = statements.front();
    if (statement.kind == ClassifiedStatement::Kind::Unfollowed)
        return s.refuse(statement.table.empty() ? where : displayName(statement.table),
                        "the record cannot follow " + statement.reason);
    // A name this driver cannot quote is a table the record cannot read,
    // not a failure of the caller's text.
    try {
        s.readBefore(statement);
    } catch (const UnsupportedError& error) {
        s.refuse(displayName(statement.table), error.what());
    }
}

void OdbcCapture::afterText(std::int64_t rowsChanged) {
    Impl& s = *impl_;
    if (!s.recording || !s.pending) return;
    s.afterPhase = true;
    s.compareAfter(rowsChanged);
}

// ---- applying a record ----------------------------------------------------

namespace {

// While it lives, MariaDB's session reads and writes TIMESTAMP values in the
// zone the record was read in, so that the values it compares and writes
// are the very instants recorded; the session's own zone comes back after.
class SessionTimeZone {
public:
    SessionTimeZone(CatalogQuery query, const std::string& zone)
        : query_(std::move(query)) {
        if (zone.empty()) return;
        const auto rows = query_("SELECT @@session.time_zone");
        const std::string now = !rows.empty() && !rows.front().empty() && rows.front().front() ? *rows.front().front() : "";
        if (now == zone) return;
        query_("SET time_zone = " + quotedText(zone));
        previous_ = now;
    }
    ~SessionTimeZone() {
        if (!previous_) return;
        try {
            query_("SET time_zone = " + quotedText(*previous_));
        } catch (...) {
            // The zone is the session's alone; a session that cannot set it is
            // past using anyway.
        }
    }
    SessionTimeZone(const SessionTimeZone&) = delete;
    SessionTimeZone& operator=(const SessionTimeZone&) = delete;

private:
    CatalogQuery query_;
    std::optional<std::string> previous_;
};

// The row's change as anyone may show it.
ChangedRow changedRowOf(const TableInfo& table, const RowChange& row, const RecordOrigin& origin) {
    OdbcRecord single{origin, {TableChanges{table, {row}}}};
    ChangeSet shown = toChangeSet(single);
    return shown.rows.empty() ? ChangedRow{} : shown.rows.front();
}

std::vector<std::string> keyNames(const TableInfo& table) {
    std::vector<std::string> names;
    for (std::size_t column : keyColumns(table)) names.push_back(table.columns[column].name);
    return names;
}

// The names of the columns a record changes in `table`, each once.
std::vector<std::string> assignedIn(const TableChanges& table) {
    std::vector<std::string> names;
    for (const RowChange& row : table.rows)
        for (std::size_t column : row.columns) {
            const std::string& name = table.table.columns.at(column).name;
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    return names;
}

}  // namespace

// A recorded column gone, or another key, make the record one that cannot
// be applied (ChangesetError). Columns that are all there but stand in
// other places make each of the table's rows a Mismatch where they are
// matched by position.
void OdbcCapture::Impl::checkTableNow(const TableInfo& recorded, const TableInfo& now, ColumnMatch match,
                                      bool& mismatch) const {
    const std::string name = displayName(recorded.name);
    if (now.columns.empty()) throw ChangesetError("the table " + name + " of the record is not there");
    for (const ColumnInfo& column : recorded.columns)
        if (std::none_of(now.columns.begin(), now.columns.end(),
                         [&](const ColumnInfo& c) { return c.name == column.name; }))
            throw ChangesetError("the column " + column.name + " of the table " + name + " is not there any more");
    if (keyNames(recorded) != keyNames(now))
        throw ChangesetError("the table " + name + " has another primary key than the record's");
    mismatch = false;
    if (match == ColumnMatch::ByPosition) {
        mismatch = recorded.columns.size() != now.columns.size();
        for (std::size_t i = 0; !mismatch && i < recorded.columns.size(); ++i)
            mismatch = recorded.columns[i].name != now.columns[i].name;
    }
}

// One row: its changed columns read by key with the locking read, compared
// with the record's values before on the client (byte for byte, NULL
// apart: a server's collation may call 'a' and 'A ' equal), and written
// with typed parameters where they still hold. Returns the conflict met.
std::optional<ChangeConflict::Kind> OdbcCapture::Impl::applyRow(const TableInfo& table, const RowChange& row) {
    const std::vector<std::size_t> key = keyColumns(table);
    std::string where;
    for (std::size_t k = 0; k < key.size(); ++k)
        where += (k ? " AND " : "") + quoteIdentifier(table.columns[key[k]].name, quote) + " = ?";
    std::vector<std::string> columns;
    std::vector<const ColumnInfo*> infos;
    for (std::size_t column : row.columns) {
        columns.push_back(quoteIdentifier(table.columns.at(column).name, quote));
        infos.push_back(&table.columns.at(column));
    }
    // The key is read back too: a collation that ignores case or trailing
    // spaces finds the row under a key whose bytes have changed since.
    std::vector<std::string> readColumns = columns;
    std::vector<const ColumnInfo*> readInfos = infos;
    for (std::size_t k : key) {
        readColumns.push_back(quoteIdentifier(table.columns[k].name, quote));
        readInfos.push_back(&table.columns[k]);
    }
    const std::string quotedTable = quoteTableName(table.name, quote);
    const std::u16string readSql = fromUtf8(lockingRead(readColumns, quotedTable, where));
    const Statement read(connection);
    BoundParameters keyParameters;
    for (std::size_t k = 0; k < key.size(); ++k) keyParameters.add(row.key.at(k), table.columns[key[k]]);
    std::vector<Values> current;
    run(read, readSql, [&] {
        std::u16string text(readSql);
        read.check(SQLPrepareW(read.get(), wide(text), static_cast<SQLINTEGER>(text.size())), readSql);
        keyParameters.bindTo(read, readSql);
        if (read.check(SQLExecute(read.get()), readSql) != SQL_NO_DATA) current = readRows(read, readInfos, readSql);
    });
    if (current.empty()) return ChangeConflict::Kind::Gone;
    const Values& found = current.front();
    const auto keyFrom = found.begin() + static_cast<std::ptrdiff_t>(columns.size());
    if (!std::equal(found.begin(), keyFrom, row.before.begin(), row.before.end()) ||
        !std::equal(keyFrom, found.end(), row.key.begin(), row.key.end()))
        return ChangeConflict::Kind::Changed;

    std::string update = "UPDATE " + quotedTable + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i) update += (i ? ", " : "") + columns[i] + " = ?";
    update += " WHERE " + where;
    const std::u16string updateSql = fromUtf8(update);
    const Statement write(connection);
    BoundParameters parameters;
    for (std::size_t i = 0; i < row.columns.size(); ++i) parameters.add(row.after.at(i), *infos[i]);
    for (std::size_t k = 0; k < key.size(); ++k) parameters.add(row.key.at(k), table.columns[key[k]]);
    SQLLEN changed = -1;
    run(write, updateSql, [&] {
        std::u16string text(updateSql);
        write.check(SQLPrepareW(write.get(), wide(text), static_cast<SQLINTEGER>(text.size())), updateSql);
        parameters.bindTo(write, updateSql);
        write.check(SQLExecute(write.get()), updateSql);
        write.check(SQLRowCount(write.get(), &changed), updateSql);
    });
    // The row was there and held its values before: an UPDATE that now
    // changes nothing met a change the read could not see.
    if (changed == 0) return ChangeConflict::Kind::Changed;
    return std::nullopt;
}

AppliedChanges OdbcCapture::applyRecord(const ChangeSet& record, ColumnMatch match) {
    if (record.kind != kind())
        throw UnsupportedError(std::string("the record is of kind '") + describe(record.kind) +
                               "'; an odbc: connection applies only records of kind '" + describe(kind()) + "'");
    Impl& s = *impl_;
    const OdbcRecord decoded = decodeRecord(record.payload);
    if (s.quote.empty()) s.quote = identifierQuote(*s.connection);
    // Every table is checked before any row is written: a record that
    // cannot be applied leaves nothing applied.
    std::vector<bool> mismatched;
    for (const TableChanges& table : decoded.tables) {
        const TableInfo now = describeTable(s.connection, s.server, table.table.name, s.catalogQuery());
        bool mismatch = false;
        s.checkTableNow(table.table, now, match, mismatch);
        mismatched.push_back(mismatch);
        // What would keep a record from being taken keeps it from being put
        // back: a trigger or a cascade created since would change rows
        // beside the revert's, unseen.
        if (const auto reason =
                whyUnfollowable(s.server, now, assignedIn(table), s.catalogQuery(), s.dbmsName))
            throw ChangesetError("the rows of " + displayName(table.table.name) + " cannot be put back, as " + *reason);
    }
    const SessionTimeZone zone(s.catalogQuery(), s.server == ServerKind::MariaDb ? decoded.origin.timeZone : "");
    AppliedChanges applied;
    for (std::size_t t = 0; t < decoded.tables.size(); ++t) {
        const TableChanges& table = decoded.tables[t];
        for (const RowChange& row : table.rows) {
            ChangedRow shown = changedRowOf(table.table, row, decoded.origin);
            applied.rows.push_back(shown);
            if (mismatched[t]) {
                applied.conflicts.push_back({ChangeConflict::Kind::Mismatch, std::move(shown)});
                continue;
            }
            if (const auto conflict = s.applyRow(table.table, row))
                applied.conflicts.push_back({*conflict, std::move(shown)});
        }
    }
    return applied;
}

}  // namespace dataaccess::detail::odbc
