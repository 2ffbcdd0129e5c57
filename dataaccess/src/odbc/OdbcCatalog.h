#pragma once

// What the change record needs to know of a server and of a table before it
// can follow an UPDATE of it: the columns and their types, the primary key,
// the server's quoting, and whatever would change rows behind the record's
// back (triggers, cascading foreign keys, generated columns, an engine
// without transactions).

#include "OdbcHandles.h"
#include "StatementClassifier.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail::odbc {

// The servers whose catalogs the record knows how to ask.
enum class ServerKind { MariaDb, PostgreSql, SqlServer, Sqlite, Unknown };

// From SQL_DBMS_NAME: "MariaDB" (and "MySQL"), "PostgreSQL",
// "Microsoft SQL Server", "SQLite"; anything else is Unknown.
ServerKind serverKindOf(std::string_view dbmsName) noexcept;

// Runs a catalog query of the record's own and returns its rows, each value
// as text, NULL as std::nullopt. The capture passes one that times each
// query and lists it among the statements the database received.
using CatalogQuery =
    std::function<std::vector<std::vector<std::optional<std::string>>>(const std::string& sql)>;

// How this server reads texts, asked through `query` where the session
// decides: MariaDB's @@sql_mode (MSSQL: brackets; ANSI_QUOTES, which ANSI
// and MSSQL imply: double quotes; NO_BACKSLASH_ESCAPES), PostgreSQL's
// standard_conforming_strings (off: backslash escapes in '' literals; E''
// literals have them always), SQL Server's QUOTED_IDENTIFIER. The rest is
// fixed per server: MariaDB's # and "-- " comments, PostgreSQL's dollar
// quotes, SQLite's [], `` and "" names all.
SqlDialect dialectOf(ServerKind server, const CatalogQuery& query);

// One column of a table, as SQLColumns and SQLPrimaryKeys describe it.
struct ColumnInfo {
    std::string name;
    SQLSMALLINT dataType = SQL_UNKNOWN_TYPE;  // SQL_INTEGER, SQL_DECIMAL, SQL_TYPE_TIMESTAMP, SQL_WVARCHAR, ...
    std::string typeName;                     // the server's own: "decimal", "datetime", "varbinary", ...
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    bool nullable = true;
    unsigned keyPosition = 0;  // its place in the primary key, from 1; 0 when not in it
    bool generated = false;    // computed, identity/auto-increment or rowversion: the server writes it
};

// A table whose rows the record reads, its columns in the table's order.
struct TableInfo {
    std::vector<std::string> name;  // the statement's unquoted parts, spelled as the catalog spells them
    std::vector<ColumnInfo> columns;
    bool hasPrimaryKey() const noexcept;
};

// The quote SQL_IDENTIFIER_QUOTE_CHAR gives ("\"", or " " where the driver
// has none); on MariaDB always "`" and on SQL Server "[", which hold in
// every mode, where the driver's answer follows the session's ANSI_QUOTES
// or QUOTED_IDENTIFIER, which a later statement may turn off.
std::string identifierQuote(const Connection& connection);
// `name` quoted with `quote`, the closing quote doubled inside ("[" closes
// with "]"). With no quote (" " or empty) a plain name (ASCII letters,
// digits, '_', no digit first) goes as it is and any other throws
// UnsupportedError, as it cannot be written at all.
std::string quoteIdentifier(std::string_view name, std::string_view quote);
// The table's parts quoted and joined with dots (throws as quoteIdentifier).
std::string quoteTableName(const std::vector<std::string>& name, std::string_view quote);

// The table's columns (SQLColumnsW, in ORDINAL_POSITION order), its key
// (the server's own catalog on MariaDB, PostgreSQL and SQLite, whose
// drivers' SQLPrimaryKeys misnumber KEY_SEQ or take the name as a pattern;
// SQLPrimaryKeysW elsewhere), and, per server, which columns the server
// writes itself. The name is taken literally, not as a search pattern. Where the
// server folds unquoted names, the name as written is tried first, then
// folded (PostgreSQL: lower case); a name differing in ASCII case alone is
// taken where one table has it (SQLite, SQL Server, MariaDB on Windows).
// The result's `name` has the statement's parts, spelled as the catalog
// spells them. Throws DatabaseError; returns no columns for a table the
// catalog does not know.
TableInfo describeTable(const std::shared_ptr<const Connection>& connection, ServerKind server,
                        const std::vector<std::string>& table, const CatalogQuery& query);

// Why the record cannot follow an UPDATE of `table` (as describeTable gave
// it) assigning `assigned`, as a phrase after "the rows of T cannot be
// recorded, as ", the first that holds of: "the catalog of this server (X)
// is not known" (X: `dbmsName`, SQL_DBMS_NAME), "the catalog does not know
// it" (no columns), "it is a view", "it has no primary key", "it assigns
// its key column C", "it assigns the generated column C", "it assigns C,
// which the catalog does not list among its columns", "its engine
// MyISAM has no transactions" (MariaDB), "it has triggers" (PostgreSQL:
// rules on it too), "a foreign key with ON UPDATE points at it" (an action
// other than NO ACTION and RESTRICT; on SQLite whether or not PRAGMA
// foreign_keys is on). Nothing where it can follow it. Assigned names
// match columns without ASCII case, which errs on refusing.
std::optional<std::string> whyUnfollowable(ServerKind server, const TableInfo& table,
                                           const std::vector<std::string>& assigned, const CatalogQuery& query,
                                           std::string_view dbmsName = {});

}  // namespace dataaccess::detail::odbc
