#include "OdbcCatalog.h"

#include "editdb/dataaccess/UnsupportedError.h"
#include "editdb/dataaccess/Utf16.h"

#include <algorithm>
#include <cctype>

namespace dataaccess::detail::odbc {
namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
    return lowered;
}

// Names compared as the servers compare unquoted names at the least: ASCII
// letters without case. Used where matching too much errs on refusing.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

// A catalog function's argument: a null pointer for "not given" (an empty
// text would ask for objects without a catalog or schema).
struct Argument {
    explicit Argument(const std::optional<std::string>& value) : given(value.has_value()) {
        if (value) text = fromUtf8(*value);
    }
    SQLWCHAR* pointer() noexcept { return given ? wide(text) : nullptr; }
    SQLSMALLINT length() const noexcept { return given ? static_cast<SQLSMALLINT>(text.size()) : 0; }

    bool given;
    std::u16string text;
};

std::u16string describeCall(const char* function, const std::optional<std::string>& schema, const std::string& table) {
    return fromUtf8(std::string(function) + " " + (schema ? *schema + "." : std::string()) + table);
}

// SQLColumnsW for `table` (a search pattern, as is `schema`), all columns.
Rows columnsOf(const std::shared_ptr<const Connection>& connection, const std::optional<std::string>& catalog,
               const std::optional<std::string>& schema, const std::string& table) {
    Statement statement(connection);
    Argument c(catalog), s(schema), t{std::optional<std::string>(table)};
    const std::u16string call = describeCall("SQLColumns", schema, table);
    statement.check(SQLColumnsW(statement.get(), c.pointer(), c.length(), s.pointer(), s.length(), t.pointer(),
                                t.length(), nullptr, 0),
                    call);
    return fetchTextRows(statement, call);
}

// `name` as a search pattern that matches itself alone: '_', '%' and the
// escape itself escaped, where the driver names an escape.
std::string literalPattern(std::string_view name, const std::string& escape) {
    if (escape.empty()) return std::string(name);
    std::string pattern;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '_' || name[i] == '%' || name.substr(i, escape.size()) == escape) pattern += escape;
        pattern += name[i];
    }
    return pattern;
}

// SQLColumns' result columns, counted from 0 (ODBC counts from 1).
constexpr std::size_t kTableCat = 0, kTableSchem = 1, kTableName = 2, kColumnName = 3, kDataType = 4, kTypeName = 5,
                      kColumnSize = 6, kDecimalDigits = 8, kNullable = 10, kOrdinalPosition = 16;

const std::string& textAt(const std::vector<std::optional<std::string>>& row, std::size_t index) {
    static const std::string none;
    return index < row.size() && row[index] ? *row[index] : none;
}

long long numberAt(const std::vector<std::optional<std::string>>& row, std::size_t index) {
    const std::string& text = textAt(row, index);
    try {
        return text.empty() ? 0 : std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The rows that describe `table` exactly: its name as written, or else, as
// servers fold or ignore the case of unquoted names, a name that differs in
// ASCII case alone, as long as one table has it.
Rows rowsOfTable(const Rows& rows, const std::string& table) {
    Rows exact, folded;
    for (const auto& row : rows) {
        if (textAt(row, kTableName) == table) exact.push_back(row);
        else if (sameIgnoringAsciiCase(textAt(row, kTableName), table)) folded.push_back(row);
    }
    if (!exact.empty()) return exact;
    for (const auto& row : folded) {
        if (textAt(row, kTableName) != textAt(folded.front(), kTableName) ||
            textAt(row, kTableSchem) != textAt(folded.front(), kTableSchem) ||
            textAt(row, kTableCat) != textAt(folded.front(), kTableCat))
            return Rows();
    }
    return folded;
}

// `name` as a pattern that matches it among others: every ASCII character
// but letters and digits stands as '_', any one character.
std::string widePattern(std::string_view name) {
    std::string pattern(name);
    for (char& c : pattern) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && static_cast<unsigned char>(c) < 0x80) c = '_';
    }
    return pattern;
}

// SQLColumns for one table whose name is to be taken literally: with its
// pattern characters escaped first; where that finds nothing, with a pattern
// that matches it among others, as drivers differ in what they make of the
// escape (psqlODBC finds nothing for an escaped backslash). The rows are
// filtered exactly either way.
Rows columnRows(const std::shared_ptr<const Connection>& connection, const std::optional<std::string>& catalog,
                const std::optional<std::string>& schema, const std::string& table) {
    const std::string escape = infoText(*connection, SQL_SEARCH_PATTERN_ESCAPE);
    std::optional<std::string> schemaPattern;
    if (schema) schemaPattern = literalPattern(*schema, escape);
    const std::string tablePattern = literalPattern(table, escape);
    Rows rows = rowsOfTable(columnsOf(connection, catalog, schemaPattern, tablePattern), table);
    if (rows.empty() && widePattern(table) != tablePattern) {
        if (schema) schemaPattern = widePattern(*schema);
        rows = rowsOfTable(columnsOf(connection, catalog, schemaPattern, widePattern(table)), table);
    }
    // The schema as given where a row has it so, else without ASCII case;
    // a driver that names no schema (SQLite's) keeps its rows.
    if (schema) {
        const bool exact = std::any_of(rows.begin(), rows.end(),
                                       [&](const auto& row) { return textAt(row, kTableSchem) == *schema; });
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const auto& row) {
                                      const std::string& found = textAt(row, kTableSchem);
                                      return !found.empty() && (exact ? found != *schema
                                                                      : !sameIgnoringAsciiCase(found, *schema));
                                  }),
                   rows.end());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return numberAt(a, kOrdinalPosition) < numberAt(b, kOrdinalPosition);
    });
    return rows;
}

using Key = std::vector<std::pair<std::string, unsigned>>;  // each key column's name and place in the key

// SQLPrimaryKeysW, whose arguments are names, not patterns.
Key primaryKeyOf(const std::shared_ptr<const Connection>& connection,
                                                           const std::optional<std::string>& catalog,
                                                           const std::optional<std::string>& schema,
                                                           const std::string& table) {
    Statement statement(connection);
    Argument c(catalog), s(schema), t{std::optional<std::string>(table)};
    const std::u16string call = describeCall("SQLPrimaryKeys", schema, table);
    statement.check(SQLPrimaryKeysW(statement.get(), c.pointer(), c.length(), s.pointer(), s.length(), t.pointer(),
                                    t.length()),
                    call);
    Key key;
    for (const auto& row : fetchTextRows(statement, call))
        key.emplace_back(textAt(row, 3), static_cast<unsigned>(numberAt(row, 4)));  // COLUMN_NAME, KEY_SEQ
    return key;
}

// ---- Literals: a name reaches a catalog query as a value, never as text
// of the query; each server's literal takes any name.

std::string doubled(std::string_view text, char quote) {
    std::string out;
    for (char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    return out;
}

// PostgreSQL: E'' reads backslashes as escapes whatever
// standard_conforming_strings says, so both are escaped.
std::string postgresLiteral(std::string_view text) {
    std::string out = "E'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += c;
        out += c;
    }
    return out + "'";
}

// MariaDB reads backslashes in a literal unless NO_BACKSLASH_ESCAPES, which
// the catalog need not know: a name goes as a hexadecimal literal of its
// UTF-8 bytes instead. A binary string compares bytes, case and trailing
// spaces included, where information_schema's collation would ignore them;
// and as a constant it still lets the server look the one table up rather
// than open every table of the database.
std::string hexOf(std::string_view text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

std::string mariaDbNameIs(const char* column, std::string_view name) {
    return std::string(column) + " = X'" + hexOf(name) + "'";
}

// The database part of a MariaDB name: its first part, or the current one.
std::string mariaDbSchemaIs(const char* column, const std::vector<std::string>& name) {
    return name.size() >= 2 ? mariaDbNameIs(column, name[name.size() - 2]) : std::string(column) + " = DATABASE()";
}

std::string sqliteLiteral(std::string_view text) { return "'" + doubled(text, '\'') + "'"; }

// SQL Server: the name quoted as an identifier ([a].[b]) inside an N'' literal,
// for OBJECT_ID.
std::string sqlServerObjectName(const std::vector<std::string>& name) {
    std::string quoted;
    for (const std::string& part : name) quoted += (quoted.empty() ? "[" : ".[") + doubled(part, ']') + "]";
    return "N'" + doubled(quoted, '\'') + "'";
}

// PostgreSQL: the table's regclass, resolved as the server resolves the
// statement's name (the search path for a name without schema); NULL where
// there is no such table.
std::string postgresRegclass(const std::vector<std::string>& name) {
    std::string quoted;
    for (const std::string& part : name) quoted += (quoted.empty() ? "\"" : ".\"") + doubled(part, '"') + "\"";
    return "to_regclass(" + postgresLiteral(quoted) + ")";
}

bool countIsZero(const Rows& rows) { return rows.empty() || rows.front().empty() || textAt(rows.front(), 0) == "0"; }

// ---- Where the table is, per server, before SQLColumns is asked.

struct Located {
    std::optional<std::string> catalog;
    std::optional<std::string> schema;
    std::string table;
    std::vector<std::string> name;  // as the statement's name, spelled as the catalog spells it
};

// PostgreSQL folds an unquoted name to lower case, and the statement's name
// comes without its quotes: the name as written is tried, then folded.
std::optional<Located> locatePostgres(const std::vector<std::string>& name, const CatalogQuery& query) {
    std::vector<std::vector<std::string>> candidates{name, {}};
    for (const std::string& part : name) candidates.back().push_back(asciiLowered(part));
    if (candidates.back() == name) candidates.pop_back();
    for (const auto& candidate : candidates) {
        const Rows rows = query("SELECT n.nspname, c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n"
                                " ON n.oid = c.relnamespace WHERE c.oid = " +
                                postgresRegclass(candidate));
        if (rows.empty() || !rows.front().at(0) || !rows.front().at(1)) continue;
        Located located{std::nullopt, *rows.front()[0], *rows.front()[1], candidate};
        located.name.back() = located.table;
        if (located.name.size() >= 2) located.name[located.name.size() - 2] = *located.schema;
        return located;
    }
    return std::nullopt;
}

// SQL Server resolves a name without schema through the user's default
// schema and then dbo; OBJECT_ID does the same.
std::optional<Located> locateSqlServer(const std::vector<std::string>& name, const CatalogQuery& query) {
    const std::string object = "OBJECT_ID(" + sqlServerObjectName(name) + ")";
    const Rows rows = query("SELECT OBJECT_SCHEMA_NAME(" + object + "), OBJECT_NAME(" + object + ")");
    if (rows.empty() || rows.front().size() < 2 || !rows.front()[0] || !rows.front()[1]) return std::nullopt;
    Located located{std::nullopt, *rows.front()[0], *rows.front()[1], name};
    if (name.size() >= 3) located.catalog = name[name.size() - 3];
    located.name.back() = located.table;
    return located;
}

// MariaDB's databases are ODBC catalogs: "db.t" names catalog db, "t" the
// session's database as the server has it now (a USE may have changed it
// since the driver last looked), as the catalog queries' DATABASE() does.
std::optional<Located> locateMariaDb(const std::vector<std::string>& name, const CatalogQuery& query) {
    Located located{std::nullopt, std::nullopt, name.back(), name};
    if (name.size() >= 2) {
        located.catalog = name[name.size() - 2];
        return located;
    }
    const Rows rows = query("SELECT DATABASE()");
    if (rows.empty() || rows.front().empty() || !rows.front()[0]) return std::nullopt;  // no database chosen
    located.catalog = *rows.front()[0];
    return located;
}

// SQLite's driver knows the main database only; other servers by the
// usual catalog.schema.table.
Located locateOther(ServerKind server, const std::vector<std::string>& name) {
    Located located{std::nullopt, std::nullopt, name.back(), name};
    if (server == ServerKind::Sqlite) return located;
    if (name.size() >= 2) located.schema = name[name.size() - 2];
    if (name.size() >= 3) located.catalog = name[name.size() - 3];
    return located;
}

// The columns that the server writes itself, per its catalog.
std::vector<std::string> generatedColumns(ServerKind server, const std::vector<std::string>& name,
                                          const CatalogQuery& query) {
    std::string sql;
    switch (server) {
    case ServerKind::MariaDb:
        sql = "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE " + mariaDbSchemaIs("TABLE_SCHEMA", name) +
              " AND " + mariaDbNameIs("TABLE_NAME", name.back()) +
              " AND (EXTRA LIKE '%auto_increment%' OR IS_GENERATED = 'ALWAYS' OR COALESCE(GENERATION_EXPRESSION, '') <> '')";
        break;
    case ServerKind::PostgreSql:
        sql = "SELECT attname FROM pg_catalog.pg_attribute WHERE attrelid = " + postgresRegclass(name) +
              " AND attnum > 0 AND NOT attisdropped AND (attidentity <> '' OR attgenerated <> '')";
        break;
    case ServerKind::SqlServer:
        // system_type_id 189: timestamp, also called rowversion.
        sql = "SELECT name FROM sys.columns WHERE object_id = OBJECT_ID(" + sqlServerObjectName(name) +
              ") AND (is_computed = 1 OR is_identity = 1 OR system_type_id = 189)";
        break;
    case ServerKind::Sqlite:
        // hidden: 2 a virtual generated column, 3 a stored one.
        sql = "SELECT name FROM pragma_table_xinfo(" + sqliteLiteral(name.back()) + ") WHERE hidden IN (2, 3)";
        break;
    case ServerKind::Unknown:
        return {};
    }
    std::vector<std::string> names;
    for (const auto& row : query(sql))
        if (!row.empty() && row.front()) names.push_back(*row.front());
    return names;
}

// The query for the primary key's columns and their places in it, where
// the driver's SQLPrimaryKeys cannot be taken: MariaDB's and psqlODBC's
// number KEY_SEQ by the columns' order in the table, not in the key, and
// the SQLite driver's takes the table's name as a pattern. Nothing where
// SQLPrimaryKeys serves.
std::optional<std::string> keyQuery(ServerKind server, const std::vector<std::string>& name) {
    switch (server) {
    case ServerKind::MariaDb:
        return "SELECT COLUMN_NAME, SEQ_IN_INDEX FROM information_schema.STATISTICS WHERE " +
               mariaDbSchemaIs("TABLE_SCHEMA", name) + " AND " + mariaDbNameIs("TABLE_NAME", name.back()) +
               " AND INDEX_NAME = 'PRIMARY'";
    case ServerKind::PostgreSql:
        return "SELECT a.attname, k.n FROM pg_catalog.pg_index i CROSS JOIN LATERAL unnest(i.indkey::int2[])"
               " WITH ORDINALITY AS k(attnum, n) JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid"
               " AND a.attnum = k.attnum WHERE i.indisprimary AND i.indrelid = " +
               postgresRegclass(name);
    case ServerKind::Sqlite:
        return "SELECT name, pk FROM pragma_table_info(" + sqliteLiteral(name.back()) + ") WHERE pk > 0";
    default:
        return std::nullopt;
    }
}

// ---- The reasons, per server.

bool isView(ServerKind server, const std::vector<std::string>& name, const CatalogQuery& query) {
    std::string sql;
    switch (server) {
    case ServerKind::MariaDb:
        sql = "SELECT COUNT(*) FROM information_schema.TABLES WHERE " + mariaDbSchemaIs("TABLE_SCHEMA", name) +
              " AND " + mariaDbNameIs("TABLE_NAME", name.back()) + " AND TABLE_TYPE = 'VIEW'";
        break;
    case ServerKind::PostgreSql:
        sql = "SELECT COUNT(*) FROM pg_catalog.pg_class WHERE oid = " + postgresRegclass(name) +
              " AND relkind IN ('v', 'm')";
        break;
    case ServerKind::SqlServer:
        sql = "SELECT COUNT(*) FROM sys.views WHERE object_id = OBJECT_ID(" + sqlServerObjectName(name) + ")";
        break;
    case ServerKind::Sqlite:
        sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view' AND name = " + sqliteLiteral(name.back()) +
              " COLLATE NOCASE";
        break;
    case ServerKind::Unknown:
        return false;
    }
    return !countIsZero(query(sql));
}

// MariaDB alone has engines without transactions (MyISAM, Aria, MEMORY...):
// a rollback would leave their rows changed and the record wrong. A scalar
// query: the engine's name where it has none, else NULL.
std::string engineWithoutTransactionsSql(const std::vector<std::string>& name) {
    return "SELECT COALESCE(t.ENGINE, '') FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e"
           " ON e.ENGINE = t.ENGINE WHERE " + mariaDbSchemaIs("t.TABLE_SCHEMA", name) + " AND " +
           mariaDbNameIs("t.TABLE_NAME", name.back()) + " AND COALESCE(e.TRANSACTIONS, 'NO') <> 'YES' LIMIT 1";
}

// Triggers of any event: an UPDATE fires the update ones, and a cascade
// elsewhere may fire the others. A scalar query counting them.
std::string triggerCountSql(ServerKind server, const std::vector<std::string>& name) {
    switch (server) {
    case ServerKind::MariaDb:
        return "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE " +
               mariaDbSchemaIs("EVENT_OBJECT_SCHEMA", name) + " AND " +
               mariaDbNameIs("EVENT_OBJECT_TABLE", name.back());
    case ServerKind::PostgreSql:
        // The triggers that carry foreign keys are internal; rules that
        // rewrite an UPDATE change rows as a trigger would.
        return "SELECT (SELECT COUNT(*) FROM pg_catalog.pg_trigger WHERE tgrelid = " + postgresRegclass(name) +
               " AND NOT tgisinternal) + (SELECT COUNT(*) FROM pg_catalog.pg_rewrite WHERE ev_class = " +
               postgresRegclass(name) + " AND ev_type <> '1')";
    case ServerKind::SqlServer:
        return "SELECT COUNT(*) FROM sys.triggers WHERE parent_id = OBJECT_ID(" + sqlServerObjectName(name) + ")";
    case ServerKind::Sqlite:
        // A temporary trigger may watch a table of the main database.
        return "SELECT COUNT(*) FROM (SELECT type, tbl_name FROM sqlite_master UNION ALL"
               " SELECT type, tbl_name FROM sqlite_temp_master) WHERE type = 'trigger' AND tbl_name = " +
               sqliteLiteral(name.back()) + " COLLATE NOCASE";
    case ServerKind::Unknown:
        break;
    }
    return "SELECT 0";
}

// A foreign key elsewhere whose ON UPDATE does something (CASCADE, SET
// NULL, SET DEFAULT) changes rows the record does not read. A scalar query
// counting those that point at the table.
std::string cascadeCountSql(ServerKind server, const std::vector<std::string>& name) {
    switch (server) {
    case ServerKind::MariaDb:
        return "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE " +
               mariaDbSchemaIs("UNIQUE_CONSTRAINT_SCHEMA", name) + " AND " +
               mariaDbNameIs("REFERENCED_TABLE_NAME", name.back()) +
               " AND UPDATE_RULE NOT IN ('RESTRICT', 'NO ACTION')";
    case ServerKind::PostgreSql:
        // confupdtype: a no action, r restrict.
        return "SELECT COUNT(*) FROM pg_catalog.pg_constraint WHERE contype = 'f' AND confrelid = " +
               postgresRegclass(name) + " AND confupdtype NOT IN ('a', 'r')";
    case ServerKind::SqlServer:
        return "SELECT COUNT(*) FROM sys.foreign_keys WHERE referenced_object_id = OBJECT_ID(" +
               sqlServerObjectName(name) + ") AND update_referential_action <> 0";
    case ServerKind::Sqlite:
        // Whether PRAGMA foreign_keys is on is the session's to change at
        // any time: the declaration alone counts.
        return "SELECT COUNT(*) FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table'"
               " AND f.\"table\" = " + sqliteLiteral(name.back()) +
               " COLLATE NOCASE AND f.on_update NOT IN ('NO ACTION', 'RESTRICT')";
    case ServerKind::Unknown:
        break;
    }
    return "SELECT 0";
}

// What would change rows behind the record's back, asked in one query, as
// each catalog query is a round trip the caller lists and times.
struct SideEffects {
    std::optional<std::string> engineWithoutTransactions;  // MariaDB's engine name
    bool triggers = false;
    bool cascades = false;
};

SideEffects sideEffectsOf(ServerKind server, const std::vector<std::string>& name, const CatalogQuery& query) {
    const bool mariaDb = server == ServerKind::MariaDb;
    const Rows rows = query("SELECT (" + triggerCountSql(server, name) + "), (" + cascadeCountSql(server, name) +
                            ")" + (mariaDb ? ", (" + engineWithoutTransactionsSql(name) + ")" : std::string()));
    SideEffects effects;
    if (rows.empty()) return effects;
    const auto count = [&](std::size_t column) {
        return column < rows.front().size() && rows.front()[column] && *rows.front()[column] != "0";
    };
    effects.triggers = count(0);
    effects.cascades = count(1);
    if (mariaDb && rows.front().size() > 2 && rows.front()[2])
        effects.engineWithoutTransactions = rows.front()[2]->empty() ? std::string("(none)") : *rows.front()[2];
    return effects;
}

const ColumnInfo* findColumn(const TableInfo& table, const std::string& name) {
    for (const ColumnInfo& column : table.columns)
        if (sameIgnoringAsciiCase(column.name, name)) return &column;
    return nullptr;
}


// Whether the SQLite3 ODBC driver hands over every value of a column with
// this declared type exactly. SQLite keeps a value's own storage class
// whatever the column declares, and the driver passes on only the column's
// type: a REAL comes as text of 15 digits, and a column of BLOB, NUMERIC
// or no declared affinity may hold blobs, numbers and texts side by side,
// which would all be written back as one kind. Only INTEGER and TEXT
// affinity (SQLite's rules: "INT", then "CHAR", "CLOB", "TEXT") keep one
// form the driver reads whole.
bool sqliteDriverReadsExactly(std::string_view declaredType) {
    std::string upper(declaredType);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("INT") != std::string::npos) return true;
    return upper.find("CHAR") != std::string::npos || upper.find("CLOB") != std::string::npos ||
           upper.find("TEXT") != std::string::npos;
}

// The first of the columns the record keeps (the key and those assigned)
// whose values the SQLite3 ODBC driver cannot hand over exactly.
const ColumnInfo* inexactSqliteColumn(const TableInfo& table, const std::vector<std::string>& assigned) {
    for (const ColumnInfo& column : table.columns)
        if (column.keyPosition > 0 && !sqliteDriverReadsExactly(column.typeName)) return &column;
    for (const std::string& name : assigned)
        if (const ColumnInfo* column = findColumn(table, name); column && !sqliteDriverReadsExactly(column->typeName))
            return column;
    return nullptr;
}

}  // namespace

ServerKind serverKindOf(std::string_view dbmsName) noexcept {
    const std::string name = asciiLowered(dbmsName);
    if (name == "mariadb" || name == "mysql") return ServerKind::MariaDb;
    if (name == "postgresql") return ServerKind::PostgreSql;
    if (name == "microsoft sql server") return ServerKind::SqlServer;
    if (name == "sqlite") return ServerKind::Sqlite;
    return ServerKind::Unknown;
}

SqlDialect dialectOf(ServerKind server, const CatalogQuery& query) {
    SqlDialect dialect;
    switch (server) {
    case ServerKind::MariaDb: {
        const Rows rows = query("SELECT @@SESSION.sql_mode");
        std::vector<std::string> modes;
        const std::string text = rows.empty() || rows.front().empty() ? std::string() : textAt(rows.front(), 0);
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            modes.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        const auto has = [&](const char* mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
        dialect.backquoteIdentifiers = true;
        dialect.bracketIdentifiers = has("MSSQL");
        dialect.doubleQuoteIdentifiers = has("ANSI_QUOTES") || has("ANSI");
        dialect.backslashEscapes = !has("NO_BACKSLASH_ESCAPES");
        dialect.hashComments = true;
        dialect.dashDashNeedsSpace = true;
        break;
    }
    case ServerKind::PostgreSql: {
        // Off, a plain '' literal reads backslashes as escapes too.
        const Rows rows = query("SELECT current_setting('standard_conforming_strings')");
        dialect.backslashEscapes = rows.empty() || rows.front().empty() || textAt(rows.front(), 0) != "on";
        dialect.dollarQuotes = true;
        dialect.escapeStrings = true;
        break;
    }
    case ServerKind::SqlServer: {
        // With QUOTED_IDENTIFIER off (the drivers turn it on), "x" is a string.
        const Rows rows = query("SELECT SESSIONPROPERTY('QUOTED_IDENTIFIER')");
        dialect.bracketIdentifiers = true;
        dialect.doubleQuoteIdentifiers = !rows.empty() && !rows.front().empty() && textAt(rows.front(), 0) == "1";
        break;
    }
    case ServerKind::Sqlite:
        dialect.bracketIdentifiers = true;
        dialect.backquoteIdentifiers = true;
        break;
    case ServerKind::Unknown:
        break;
    }
    return dialect;
}

bool TableInfo::hasPrimaryKey() const noexcept {
    return std::any_of(columns.begin(), columns.end(), [](const ColumnInfo& c) { return c.keyPosition > 0; });
}

// MariaDB's driver answers '"' while the session's sql_mode has ANSI_QUOTES
// and '`' otherwise; a name in double quotes read after the session left
// that mode would be a string, and a read of it would compare constants.
// The backquote names a column in every mode, as brackets do on SQL Server
// whatever QUOTED_IDENTIFIER says.
std::string identifierQuote(const Connection& connection) {
    const ServerKind server = serverKindOf(infoText(connection, SQL_DBMS_NAME));
    if (server == ServerKind::MariaDb) return "`";
    if (server == ServerKind::SqlServer) return "[";
    std::u16string text(8, u'\0');
    SQLSMALLINT bytes = 0;
    connection.check(SQLGetInfoW(connection.get(), SQL_IDENTIFIER_QUOTE_CHAR, text.data(),
                                 static_cast<SQLSMALLINT>(text.size() * sizeof(char16_t)), &bytes));
    text.resize(std::min(text.size() - 1, static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(char16_t)));
    return toUtf8(text);
}

// Without a quote (" " or nothing), a name goes as it is where the server
// reads it as itself: letters, digits and '_', not starting with a digit;
// any other name could not be written at all, so it is refused before
// anything is sent rather than sent as some other name.
std::string quoteIdentifier(std::string_view name, std::string_view quote) {
    if (quote.empty() || quote == " ") {
        const auto plain = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        };
        if (name.empty() || (name.front() >= '0' && name.front() <= '9') ||
            !std::all_of(name.begin(), name.end(), plain))
            throw UnsupportedError("the driver quotes no identifiers, and the name " + std::string(name) +
                                   " cannot be written without quotes");
        return std::string(name);
    }
    // A driver that gives "[" means SQL Server's brackets.
    const std::string close = quote == "[" ? std::string("]") : std::string(quote);
    std::string quoted(quote);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, close.size()) == close) quoted += close;
        quoted += name[i];
    }
    return quoted + close;
}

std::string quoteTableName(const std::vector<std::string>& name, std::string_view quote) {
    std::string quoted;
    for (const std::string& part : name) quoted += (quoted.empty() ? "" : ".") + quoteIdentifier(part, quote);
    return quoted;
}

TableInfo describeTable(const std::shared_ptr<const Connection>& connection, ServerKind server,
                        const std::vector<std::string>& table, const CatalogQuery& query) {
    TableInfo info;
    info.name = table;
    if (table.empty()) return info;
    std::optional<Located> located;
    switch (server) {
    case ServerKind::PostgreSql: located = locatePostgres(table, query); break;
    case ServerKind::SqlServer: located = locateSqlServer(table, query); break;
    case ServerKind::MariaDb: located = locateMariaDb(table, query); break;
    default: located = locateOther(server, table); break;
    }
    if (!located) return info;

    const Rows rows = columnRows(connection, located->catalog, located->schema, located->table);
    if (rows.empty()) return info;
    const auto& first = rows.front();
    info.name = located->name;
    info.name.back() = textAt(first, kTableName);
    Key key;
    if (const auto sql = keyQuery(server, info.name)) {
        for (const auto& row : query(*sql)) key.emplace_back(textAt(row, 0), static_cast<unsigned>(numberAt(row, 1)));
    } else {
        // Asked of the table exactly as SQLColumns named it.
        const auto given = [](const std::optional<std::string>& value) {
            return value && !value->empty() ? value : std::optional<std::string>();
        };
        key = primaryKeyOf(connection, given(first[kTableCat]), given(first[kTableSchem]), textAt(first, kTableName));
    }

    const std::vector<std::string> generated = generatedColumns(server, info.name, query);
    for (const auto& row : rows) {
        ColumnInfo column;
        column.name = textAt(row, kColumnName);
        column.dataType = static_cast<SQLSMALLINT>(numberAt(row, kDataType));
        column.typeName = textAt(row, kTypeName);
        column.columnSize = static_cast<SQLULEN>(std::max(0LL, numberAt(row, kColumnSize)));
        column.decimalDigits = static_cast<SQLSMALLINT>(numberAt(row, kDecimalDigits));
        column.nullable = numberAt(row, kNullable) != SQL_NO_NULLS;
        for (const auto& [name, position] : key)
            if (name == column.name) column.keyPosition = position;
        column.generated = std::find(generated.begin(), generated.end(), column.name) != generated.end();
        info.columns.push_back(std::move(column));
    }
    return info;
}

std::optional<std::string> whyUnfollowable(ServerKind server, const TableInfo& table,
                                           const std::vector<std::string>& assigned, const CatalogQuery& query,
                                           std::string_view dbmsName) {
    if (server == ServerKind::Unknown)
        return "the catalog of this server (" + (dbmsName.empty() ? std::string("unnamed") : std::string(dbmsName)) +
               ") is not known";
    if (table.columns.empty() || table.name.empty()) return std::string("the catalog does not know it");
    if (!table.hasPrimaryKey())
        return std::string(isView(server, table.name, query) ? "it is a view" : "it has no primary key");
    for (const std::string& name : assigned) {
        const ColumnInfo* column = findColumn(table, name);
        if (column && column->keyPosition > 0) return "it assigns its key column " + column->name;
    }
    for (const std::string& name : assigned) {
        const ColumnInfo* column = findColumn(table, name);
        if (column && column->generated) return "it assigns the generated column " + column->name;
    }
    // SQLite's driver lists no generated columns (PRAGMA table_info hides
    // them); a name the catalog does not list is not followed either.
    for (const std::string& name : assigned) {
        if (findColumn(table, name)) continue;
        for (const std::string& generated : generatedColumns(server, table.name, query))
            if (sameIgnoringAsciiCase(generated, name)) return "it assigns the generated column " + generated;
        return "it assigns " + name + ", which the catalog does not list among its columns";
    }
    if (server == ServerKind::Sqlite)
        if (const ColumnInfo* column = inexactSqliteColumn(table, assigned))
            return "the SQLite ODBC driver does not hand over the values of its column " + column->name +
                   " (declared '" + column->typeName + "') exactly; an sqlite: connection records them";
    const SideEffects effects = sideEffectsOf(server, table.name, query);
    if (effects.engineWithoutTransactions)
        return "its engine " + *effects.engineWithoutTransactions + " has no transactions";
    if (effects.triggers) return std::string("it has triggers");
    if (effects.cascades) return std::string("a foreign key with ON UPDATE points at it");
    return std::nullopt;
}

}  // namespace dataaccess::detail::odbc
