// What the change record learns of a server and a table through ODBC,
// asked of real servers and their drivers: MariaDB, PostgreSQL and SQLite
// through the SQLite3 ODBC driver. The catalog's code is compiled into this
// test; it is not exported by the library.

#include "Backends.h"

#include "odbc/OdbcCatalog.h"

#include <editdb/dataaccess/DatabaseError.h>
#include <editdb/dataaccess/UnsupportedError.h>
#include <editdb/dataaccess/Utf16.h>

#include <gtest/gtest.h>

#include <iostream>

namespace providers {
namespace {

using dataaccess::fromUtf8;
using dataaccess::toUtf8;
using namespace dataaccess::detail::odbc;

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// A raw ODBC connection to a backend's database.
std::shared_ptr<const Connection> connect(const Backend& backend) {
    // The backend's connection string begins with the host's "odbc:" prefix; only what follows it
    // is given to the ODBC connect, converted to UTF-16.
    const std::string text = backend.connectionString().substr(std::string("odbc:").size());
    // Each raw connection gets an environment of its own, so connections made by different tests
    // share no ODBC handles.
    auto connection = std::make_shared<Connection>(std::make_shared<Environment>());
    connection->check(connection->connect(fromUtf8(text)));
    return connection;
}

std::string dbmsName(const Connection& connection) {
    // The buffer holds 256 UTF-16 units, but SQLGetInfoW takes and reports lengths in bytes, so
    // 512 is passed in and the byte count that comes back is halved: "MariaDB" comes back as 14
    // bytes and is cut to 7 characters.
    std::u16string text(256, u'\0');
    SQLSMALLINT bytes = 0;
    connection.check(SQLGetInfoW(connection.get(), SQL_DBMS_NAME, text.data(),
                                 static_cast<SQLSMALLINT>(text.size() * sizeof(char16_t)), &bytes));
    text.resize(static_cast<std::size_t>(bytes) / sizeof(char16_t));
    return toUtf8(text);
}

// The catalog's queries run on a statement of the connection, each value
// read as text; `log` gets every text run.
CatalogQuery queryOn(std::shared_ptr<const Connection> connection, std::vector<std::string>* log = nullptr) {
    // The lambda holds its own copy of the shared pointer, so the connection lives as long as the
    // query function does; `log`, a plain pointer, must outlive it, as the fixture's log_ does
    // beside query_.
    return [connection, log](const std::string& sql) {
        if (log) log->push_back(sql);
        Statement statement(connection);
        std::u16string text = fromUtf8(sql);
        // The length is given in UTF-16 units, the statement's text also goes to check, and every
        // call below passes it again.
        statement.check(SQLExecDirectW(statement.get(), wide(text), static_cast<SQLINTEGER>(text.size())), text);
        SQLSMALLINT columns = 0;
        // SET, USE and DDL statements have no result columns; with columns at 0 the fetch loop
        // never starts and the query returns no rows instead of fetching from a statement without
        // a result set.
        statement.check(SQLNumResultCols(statement.get(), &columns), text);
        Rows rows;
        // check hands back the return code, so the loop ends on SQL_NO_DATA after the last row.
        while (columns > 0 && statement.check(SQLFetch(statement.get()), text) != SQL_NO_DATA) {
            std::vector<std::optional<std::string>> row;
            for (SQLUSMALLINT column = 1; column <= columns; ++column) {
                // Each value is read as wide text into 1024 UTF-16 units. The indicator is a byte
                // count, so a value "7" comes back as 2 bytes and is cut to one character.
                std::u16string value(1024, u'\0');
                SQLLEN indicator = 0;
                statement.check(SQLGetData(statement.get(), column, SQL_C_WCHAR, value.data(),
                                           static_cast<SQLLEN>(value.size() * sizeof(char16_t)), &indicator),
                                text);
                // SQL NULL becomes nullopt, which the Rows comparisons keep apart from an empty
                // string.
                if (indicator == SQL_NULL_DATA) {
                    row.push_back(std::nullopt);
                } else {
                    value.resize(static_cast<std::size_t>(indicator) / sizeof(char16_t));
                    row.push_back(toUtf8(value));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    };
}

// Ties a provider to the kind of server it reaches, so each parameterised test knows which dialect
// and DDL to expect.
struct Server {
    const Provider* provider;
    ServerKind kind;
    const char* dbmsName;  // what its driver reports as SQL_DBMS_NAME
};

// The order is relied on: kMariaDbServer, kPostgresServer and kSqliteServer below, and
// PostgresNames' instantiation, pick entries by index.
const Server kServers[] = {
    {&kMariaDb, ServerKind::MariaDb, "MariaDB"},
    {&kPostgresDeclareFetch, ServerKind::PostgreSql, "PostgreSQL"},
    {&kSqliteOdbc, ServerKind::Sqlite, "SQLite"},
};

// Gives each instantiation the provider's name as its test name.
std::string serverName(const ::testing::TestParamInfo<Server>& info) { return info.param.provider->name; }

class OnServer : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        // Only providers that need a running server are skipped when the suite's servers are
        // missing; the SQLite ODBC provider runs regardless.
        if (GetParam().provider->needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
        // Backend first, then a raw connection to its database, then the query bound to that
        // connection; every query the catalog makes through query_ is appended to log_.
        backend_ = GetParam().provider->make();
        connection_ = connect(*backend_);
        query_ = queryOn(connection_, &log_);
    }

    ServerKind kind() const { return GetParam().kind; }
    TableInfo describe(const std::vector<std::string>& name) const {
        return describeTable(connection_, kind(), name, query_);
    }
    // Describes the table afresh before asking why it cannot be followed, and passes the driver's
    // expected DBMS name along with the kind.
    std::optional<std::string> whyNot(const std::vector<std::string>& name, const std::vector<std::string>& assigned) {
        return whyUnfollowable(kind(), describe(name), assigned, query_, GetParam().dbmsName);
    }

    std::unique_ptr<Backend> backend_;
    std::shared_ptr<const Connection> connection_;
    std::vector<std::string> log_;
    CatalogQuery query_;
};

// The match is exact: "MySQL" counts as MariaDB, but "MariaDB2" and the empty name are Unknown,
// not prefixes of a known name.
TEST(ServerKind, FromTheDbmsName) {
    const std::pair<const char*, ServerKind> cases[] = {
        {"MariaDB", ServerKind::MariaDb},       {"MySQL", ServerKind::MariaDb},
        {"PostgreSQL", ServerKind::PostgreSql}, {"Microsoft SQL Server", ServerKind::SqlServer},
        {"SQLite", ServerKind::Sqlite},         {"Oracle", ServerKind::Unknown},
        {"", ServerKind::Unknown},              {"MariaDB2", ServerKind::Unknown},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(serverKindOf(name), kind) << name;
}

// The opening quote decides the closing one: "[" closes with "]", and only the closing character
// is doubled inside, so "a]b[c" becomes "[a]]b[c]". A quote of " " means none, and a plain name
// passes unchanged.
TEST(QuoteIdentifier, DoublesTheQuoteInsideAndKeepsEverythingElse) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"GZS007", "`", "`GZS007`"},
        {"a b`c'd\"e", "`", "`a b``c'd\"e`"},
        {"a \"b\"", "\"", "\"a \"\"b\"\"\""},
        {"a]b[c", "[", "[a]]b[c]"},
        {"plain_1", " ", "plain_1"},
        {"", "\"", "\"\""},
    };
    for (const auto& [name, quote, quoted] : cases) EXPECT_EQ(quoteIdentifier(name, quote), quoted) << name;
    // Each part is quoted alone and the parts are joined by '.', so the dot inside "t.x" stays
    // part of the table's name.
    EXPECT_EQ(quoteTableName({"dbo", "t.x"}, "\""), "\"dbo\".\"t.x\"");
}

// Without a quote, only a name the server reads as itself can be written.
TEST(QuoteIdentifier, WithoutQuoteRefusesWhatCannotBeWrittenPlain) {
    // Without a quote, a space, a leading digit, an empty name, '-', '.' or a non-ASCII name
    // cannot be written plainly; both a blank quote and an empty quote must throw.
    for (const char* name : {"a b", "1abc", "", "a-b", "a.b", "\xc3\xa4"}) {
        EXPECT_THROW(quoteIdentifier(name, " "), dataaccess::UnsupportedError) << name;
        EXPECT_THROW(quoteIdentifier(name, ""), dataaccess::UnsupportedError) << name;
    }
}

// The driver's own name for its server, and the quote the catalog takes,
// which must hold for the rest of the session: MariaDB's driver answers '"'
// in MSSQL mode (the backend's), which a later statement may leave.
TEST_P(OnServer, DriverNamesItsServerAndQuoteHolds) {
    const std::string name = dbmsName(*connection_);
    const std::string quote = identifierQuote(*connection_);
    // Printed so each driver's answers show in the test's output even when the checks pass.
    std::cout << "SQL_DBMS_NAME: " << name << ", quote: " << quote << "\n";
    EXPECT_EQ(name, GetParam().dbmsName);
    EXPECT_EQ(serverKindOf(name), kind());

    // The table's name holds both a backquote and a double quote, each written in that server's
    // own quoting with its quote character doubled.
    backend_->exec(kind() == ServerKind::MariaDb ? "CREATE TABLE `odd ``q\"n` (k INTEGER PRIMARY KEY)"
                                                 : "CREATE TABLE \"odd `q\"\"n\" (k INTEGER PRIMARY KEY)");
    backend_->exec(kind() == ServerKind::MariaDb ? "INSERT INTO `odd ``q\"n` VALUES (7)"
                                                 : "INSERT INTO \"odd `q\"\"n\" VALUES (7)");
    // Leaving MariaDB's MSSQL mode after the quote was read: the SELECT below then finds the table
    // only if the quote taken still quotes identifiers in the new mode.
    if (kind() == ServerKind::MariaDb) query_("SET SESSION sql_mode=''");
    EXPECT_EQ(query_("SELECT k FROM " + quoteTableName({"odd `q\"n"}, quote)), (Rows{{std::string("7")}}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, OnServer, ::testing::ValuesIn(kServers), serverName);

// ---- The dialect, and what the server does with each of its parts.

// Whether the server takes `sql`; false where it refuses it.
bool accepts(const CatalogQuery& query, const std::string& sql, Rows* rows = nullptr) {
    // Only a DatabaseError counts as a refusal; any other exception still reaches the test.
    try {
        const Rows result = query(sql);
        if (rows) *rows = result;
        return true;
    } catch (const dataaccess::DatabaseError&) {
        return false;
    }
}

// The server's own behaviour for each part of the dialect.
SqlDialect observedDialect(const CatalogQuery& query) {
    SqlDialect seen;
    // Each probe selects from a derived table named t, so the server has to read the quoted name k
    // as an identifier.
    seen.bracketIdentifiers = accepts(query, "SELECT [k] FROM (SELECT 1 AS k) t");
    seen.backquoteIdentifiers = accepts(query, "SELECT `k` FROM (SELECT 1 AS k) t");
    Rows rows;
    // MariaDB without ANSI quotes reads "k" as a string and returns k instead of 1, so the value
    // is checked as well as acceptance.
    seen.doubleQuoteIdentifiers =
        accepts(query, "SELECT \"k\" FROM (SELECT 1 AS k) t", &rows) && rows == Rows{{std::string("1")}};
    // The C++ literal gives the SQL '\\': one character where a backslash escapes, two where it
    // does not.
    seen.backslashEscapes = accepts(query, "SELECT LENGTH('\\\\')", &rows) && rows == Rows{{std::string("1")}};
    seen.dollarQuotes = accepts(query, "SELECT $$a$$", &rows) && rows == Rows{{std::string("a")}};
    seen.escapeStrings = accepts(query, "SELECT LENGTH(E'\\\\')", &rows) && rows == Rows{{std::string("1")}};
    // Where '#' is not a comment the statement fails, and a failure means false.
    seen.hashComments = accepts(query, "SELECT 1 # x", &rows) && rows == Rows{{std::string("1")}};
    // Without white space after it, "--" is two minus signs.
    seen.dashDashNeedsSpace = accepts(query, "SELECT 1 --1", &rows) && rows == Rows{{std::string("2")}};
    return seen;
}

// Comparing dialects as this text makes a failing check print every flag of both sides at once.
std::string describe(const SqlDialect& d) {
    return std::string("brackets ") + (d.bracketIdentifiers ? "1" : "0") + ", backquotes " +
           (d.backquoteIdentifiers ? "1" : "0") + ", double quotes " + (d.doubleQuoteIdentifiers ? "1" : "0") +
           ", backslash escapes " + (d.backslashEscapes ? "1" : "0") + ", dollar quotes " +
           (d.dollarQuotes ? "1" : "0") + ", E'' strings " + (d.escapeStrings ? "1" : "0") + ", # comments " +
           (d.hashComments ? "1" : "0") + ", -- needs a space " + (d.dashDashNeedsSpace ? "1" : "0");
}

struct DialectCase {
    const char* name;
    const Server* server;
    const char* setup;  // run on the session first, if any
    SqlDialect expected;
};

class Dialect : public ::testing::TestWithParam<DialectCase> {};

// MariaDB's sql_mode decides; the dialect must be what the server does.
TEST_P(Dialect, IsWhatTheServerDoes) {
    // The setup statement runs on the session before dialectOf, so the dialect has to be read from
    // the session's current mode, not from the server's default.
    const DialectCase& c = GetParam();
    if (c.server->provider->needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    const auto backend = c.server->provider->make();
    const auto connection = connect(*backend);
    const CatalogQuery query = queryOn(connection);
    if (c.setup) query(c.setup);

    const SqlDialect dialect = dialectOf(c.server->kind, query);

    // Checked against the expected value in the table and against the server's own answers to the
    // probes, so a wrong expectation in the table fails as well.
    EXPECT_EQ(describe(dialect), describe(c.expected));
    EXPECT_EQ(describe(dialect), describe(observedDialect(query)));
}

// MariaDB's comments are the same in every mode.
constexpr SqlDialect mariaDb(bool brackets, bool doubleQuotes, bool backslashes) {
    SqlDialect d;
    d.bracketIdentifiers = brackets;
    d.backquoteIdentifiers = true;
    d.doubleQuoteIdentifiers = doubleQuotes;
    d.backslashEscapes = backslashes;
    d.hashComments = true;
    d.dashDashNeedsSpace = true;
    return d;
}

// Dollar quotes and E'' strings always; backslash escapes only in the case run with
// standard_conforming_strings off.
constexpr SqlDialect postgres(bool backslashes) {
    SqlDialect d;
    d.backslashEscapes = backslashes;
    d.dollarQuotes = true;
    d.escapeStrings = true;
    return d;
}

constexpr SqlDialect sqlite() {
    SqlDialect d;
    d.bracketIdentifiers = true;
    d.backquoteIdentifiers = true;
    return d;
}

// Aliases by position in kServers, whose order must stay MariaDB, PostgreSQL, SQLite.
const Server& kMariaDbServer = kServers[0];
const Server& kPostgresServer = kServers[1];
const Server& kSqliteServer = kServers[2];

// Each case's name becomes its test name. In this table MSSQL mode turns on brackets and double
// quotes, ANSI and ANSI_QUOTES only double quotes, and NO_BACKSLASH_ESCAPES turns off backslashes.
INSTANTIATE_TEST_SUITE_P(
    Modes, Dialect,
    ::testing::Values(
        DialectCase{"MariaDbDefault", &kMariaDbServer, "SET SESSION sql_mode=DEFAULT", mariaDb(0, 0, 1)},
        DialectCase{"MariaDbEmpty", &kMariaDbServer, "SET SESSION sql_mode=''", mariaDb(0, 0, 1)},
        DialectCase{"MariaDbMssql", &kMariaDbServer, "SET SESSION sql_mode='MSSQL'", mariaDb(1, 1, 1)},
        DialectCase{"MariaDbAnsiQuotes", &kMariaDbServer, "SET SESSION sql_mode='ANSI_QUOTES'", mariaDb(0, 1, 1)},
        DialectCase{"MariaDbAnsi", &kMariaDbServer, "SET SESSION sql_mode='ANSI'", mariaDb(0, 1, 1)},
        DialectCase{"MariaDbNoBackslashEscapes", &kMariaDbServer, "SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'",
                    mariaDb(0, 0, 0)},
        DialectCase{"MariaDbMssqlNoBackslashEscapes", &kMariaDbServer,
                    "SET SESSION sql_mode='MSSQL,NO_BACKSLASH_ESCAPES'", mariaDb(1, 1, 0)},
        DialectCase{"Postgres", &kPostgresServer, nullptr, postgres(0)},
        DialectCase{"PostgresNonstandardStrings", &kPostgresServer, "SET standard_conforming_strings = off",
                    postgres(1)},
        DialectCase{"Sqlite", &kSqliteServer, nullptr, sqlite()}),
    [](const ::testing::TestParamInfo<DialectCase>& param) { return std::string(param.param.name); });

// ---- Tables.

std::vector<std::string> columnNames(const TableInfo& table) {
    std::vector<std::string> names;
    for (const ColumnInfo& column : table.columns) names.push_back(column.name);
    return names;
}

// A key position is 0 for a column outside the key and otherwise its 1-based place in the key.
std::vector<unsigned> keyPositions(const TableInfo& table) {
    std::vector<unsigned> positions;
    for (const ColumnInfo& column : table.columns) positions.push_back(column.keyPosition);
    return positions;
}

// Columns in the table's order, the key's order apart from it.
TEST_P(OnServer, DescribesColumnsInTableOrderAndKeyInItsOwn) {
    // The key lists c before a, against the columns' order, so for a, b, c, d the positions are 2,
    // 0, 1, 0.
    backend_->exec("CREATE TABLE ck (a INTEGER NOT NULL, b VARCHAR(10), c INTEGER NOT NULL, d DECIMAL(10,2),"
                   " PRIMARY KEY (c, a))");

    const TableInfo table = describe({"ck"});

    EXPECT_EQ(table.name, (std::vector<std::string>{"ck"}));
    ASSERT_EQ(columnNames(table), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(keyPositions(table), (std::vector<unsigned>{2, 0, 1, 0}));
    EXPECT_TRUE(table.hasPrimaryKey());
    EXPECT_EQ(table.columns[0].dataType, SQL_INTEGER);
    EXPECT_FALSE(table.columns[0].nullable);
    EXPECT_TRUE(table.columns[1].nullable);
    EXPECT_EQ(table.columns[1].columnSize, 10u);
    for (const ColumnInfo& column : table.columns) EXPECT_FALSE(column.generated) << column.name;
    // The SQLite3 driver gives DECIMAL(10,2) as SQL_VARCHAR, its size 2 and
    // its digits 10: SQLite has no such type, only the declared text.
    if (kind() == ServerKind::Sqlite) {
        // Only the declared type name is checked for SQLite, the driver's reported type and size
        // being what the comment above describes.
        EXPECT_EQ(table.columns[3].typeName, "DECIMAL(10,2)");
    } else {
        // Drivers may report a DECIMAL column as either SQL_DECIMAL or SQL_NUMERIC; both are
        // taken.
        EXPECT_TRUE(table.columns[3].dataType == SQL_DECIMAL || table.columns[3].dataType == SQL_NUMERIC)
            << table.columns[3].dataType;
        EXPECT_EQ(table.columns[3].columnSize, 10u);
        EXPECT_EQ(table.columns[3].decimalDigits, 2);
    }
}

// A table the catalog does not know has no columns, and is not followed.
TEST_P(OnServer, UnknownTableHasNoColumns) {
    const TableInfo table = describe({"no_such_table"});
    EXPECT_TRUE(table.columns.empty());
    EXPECT_EQ(whyNot({"no_such_table"}, {"v"}), "the catalog does not know it");
}

// The DDL names below in each server's own quotes.
std::string quoted(ServerKind kind, const std::string& name) {
    // MariaDB DDL here uses backquotes, the other servers double quotes; the quote character
    // inside the name is doubled, so "a`b" on MariaDB becomes `a``b`.
    const char quote = kind == ServerKind::MariaDb ? '`' : '"';
    std::string text(1, quote);
    for (char c : name) text += c == quote ? std::string(2, c) : std::string(1, c);
    return text + quote;
}

// The trigger is always named tr, and PostgreSQL's needs a function keep created first in the same
// exec, so each test can make it only once per database.
std::string triggerOn(ServerKind kind, const std::string& table) {
    switch (kind) {
    case ServerKind::MariaDb:
        return "CREATE TRIGGER tr BEFORE UPDATE ON " + table + " FOR EACH ROW SET NEW.v = NEW.v";
    case ServerKind::PostgreSql:
        return "CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$;"
               " CREATE TRIGGER tr BEFORE UPDATE ON " + table + " FOR EACH ROW EXECUTE FUNCTION keep()";
    default:
        return "CREATE TRIGGER tr AFTER UPDATE ON " + table + " BEGIN SELECT 1; END";
    }
}

// Names are values to the catalog, never patterns nor text of a query: '_'
// and '%' match themselves alone, and quotes, a backslash and spaces reach
// each catalog query intact (the trigger is found on that very table).
TEST_P(OnServer, OddNamesAreTakenLiterally) {
    // As a LIKE pattern, "_%" at the end also matches "x1", so the lookalike would answer a lookup
    // made by pattern. Only the odd table has a trigger, so a mix-up shows in both the columns and
    // the refusal.
    const std::string odd = "o'd \"q` \\_%";
    const std::string lookalike = "o'd \"q` \\x1";  // what "_%" matches as a pattern
    backend_->exec("CREATE TABLE " + quoted(kind(), lookalike) + " (k INTEGER PRIMARY KEY, other INTEGER)");
    backend_->exec("CREATE TABLE " + quoted(kind(), odd) + " (k INTEGER PRIMARY KEY, v INTEGER)");
    backend_->exec(triggerOn(kind(), quoted(kind(), odd)));

    EXPECT_EQ(columnNames(describe({odd})), (std::vector<std::string>{"k", "v"}));
    EXPECT_EQ(columnNames(describe({lookalike})), (std::vector<std::string>{"k", "other"}));
    EXPECT_EQ(whyNot({odd}, {"v"}), "it has triggers");
    EXPECT_EQ(whyNot({lookalike}, {"other"}), std::nullopt);
}

// A name that is a pattern matching another table: t_1 matches tx1.
TEST_P(OnServer, UnderscoreMatchesItselfAlone) {
    // Each table's columns name it apart: x for tx1, u for t_1.
    backend_->exec("CREATE TABLE tx1 (k INTEGER PRIMARY KEY, x INTEGER)");
    backend_->exec("CREATE TABLE t_1 (k INTEGER PRIMARY KEY, u INTEGER)");
    EXPECT_EQ(columnNames(describe({"t_1"})), (std::vector<std::string>{"k", "u"}));
    EXPECT_EQ(columnNames(describe({"tx1"})), (std::vector<std::string>{"k", "x"}));
}

// Where the server tells names apart by case (MariaDB on Linux, PostgreSQL
// for quoted names), the catalog's queries do too, though
// information_schema's collation ignores case.
TEST_P(OnServer, NamesDifferingInCaseAreDifferentTables) {
    // Skipped on SQLite, as its names ignore case.
    if (kind() == ServerKind::Sqlite) GTEST_SKIP() << "SQLite's names ignore case";
    backend_->exec("CREATE TABLE " + quoted(kind(), "Cased") + " (k INTEGER PRIMARY KEY, v INTEGER)");
    backend_->exec("CREATE TABLE " + quoted(kind(), "cased") + " (k INTEGER PRIMARY KEY, w INTEGER)");
    // The trigger is on "Cased" alone, so a trigger lookup that ignored case would also refuse
    // "cased".
    backend_->exec(triggerOn(kind(), quoted(kind(), "Cased")));

    EXPECT_EQ(columnNames(describe({"Cased"})), (std::vector<std::string>{"k", "v"}));
    EXPECT_EQ(columnNames(describe({"cased"})), (std::vector<std::string>{"k", "w"}));
    EXPECT_EQ(whyNot({"Cased"}, {"v"}), "it has triggers");
    EXPECT_EQ(whyNot({"cased"}, {"w"}), std::nullopt);
}

// MariaDB's "db.t" names another database; "t" the session's, as a USE
// leaves it.
TEST(MariaDbNames, DatabasePartAndTheSessionsDatabase) {
    if (testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    // Two databases on the same server, both with a table t; the trigger is only in there's, and
    // the connection below is to here's.
    const MariaDbBackend here, there;
    here.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, here INTEGER)");
    there.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, there INTEGER)");
    there.exec("CREATE TRIGGER tr BEFORE UPDATE ON t FOR EACH ROW SET NEW.there = NEW.there");
    const auto connection = connect(here);
    const CatalogQuery query = queryOn(connection);
    const auto describe = [&](const std::vector<std::string>& name) {
        return describeTable(connection, ServerKind::MariaDb, name, query);
    };

    EXPECT_EQ(columnNames(describe({"t"})), (std::vector<std::string>{"k", "here"}));
    const TableInfo other = describe({there.database(), "t"});
    EXPECT_EQ(other.name, (std::vector<std::string>{there.database(), "t"}));
    EXPECT_EQ(columnNames(other), (std::vector<std::string>{"k", "there"}));
    // With the database part given, the trigger lookup goes to there's t and not to the session's
    // table of the same name.
    EXPECT_EQ(whyUnfollowable(ServerKind::MariaDb, other, {"there"}, query), "it has triggers");
    EXPECT_EQ(whyUnfollowable(ServerKind::MariaDb, describe({"t"}), {"here"}, query), std::nullopt);

    // describeTable takes the session's database as it is at each call, so after this USE the
    // plain name t means there's table.
    query("USE " + there.database());
    EXPECT_EQ(columnNames(describe({"t"})), (std::vector<std::string>{"k", "there"}));
}

// The same fixture, instantiated for PostgreSQL alone.
class PostgresNames : public OnServer {};

// PostgreSQL folds an unquoted name to lower case: the statement's
// MixedCase names mixedcase, unless a table "MixedCase" exists, which the
// name as written names first. A schema's name folds the same way.
TEST_P(PostgresNames, NameAsWrittenFirstThenFolded) {
    // Unquoted DDL folds every name, so the tables are mixedcase and other.inner.
    backend_->exec("CREATE TABLE MixedCase (k INTEGER PRIMARY KEY, folded INTEGER);"
                   " CREATE SCHEMA Other; CREATE TABLE Other.Inner (k INTEGER PRIMARY KEY, qualified INTEGER)");

    TableInfo table = describe({"MixedCase"});
    // The name comes back as the table is stored, folded, not as it was asked for.
    EXPECT_EQ(table.name, (std::vector<std::string>{"mixedcase"}));
    EXPECT_EQ(columnNames(table), (std::vector<std::string>{"k", "folded"}));
    table = describe({"OTHER", "Inner"});
    EXPECT_EQ(table.name, (std::vector<std::string>{"other", "inner"}));
    EXPECT_EQ(columnNames(table), (std::vector<std::string>{"k", "qualified"}));
    EXPECT_EQ(whyUnfollowable(kind(), table, {"qualified"}, query_), std::nullopt);

    // Now a table whose stored name is exactly MixedCase exists, and the name as written finds it
    // before the folded one.
    backend_->exec("CREATE TABLE \"MixedCase\" (k INTEGER PRIMARY KEY, exact INTEGER)");
    table = describe({"MixedCase"});
    EXPECT_EQ(table.name, (std::vector<std::string>{"MixedCase"}));
    EXPECT_EQ(columnNames(table), (std::vector<std::string>{"k", "exact"}));
}

INSTANTIATE_TEST_SUITE_P(Driver, PostgresNames, ::testing::Values(kServers[1]), serverName);

// SQLite's names ignore ASCII case.
TEST(SqliteNames, IgnoreCase) {
    // No skip check is needed: SQLite through ODBC needs no running server.
    const auto backend = kSqliteOdbc.make();
    const auto connection = connect(*backend);
    backend->exec("CREATE TABLE MixedCase (k INTEGER PRIMARY KEY, v INTEGER)");
    const TableInfo table = describeTable(connection, ServerKind::Sqlite, {"MIXEDcase"}, queryOn(connection));
    // The name comes back as the table was declared, not in the case it was asked for.
    EXPECT_EQ(table.name, (std::vector<std::string>{"MixedCase"}));
    EXPECT_EQ(columnNames(table), (std::vector<std::string>{"k", "v"}));
}

// ---- Why an UPDATE cannot be followed.

struct RefusalCase {
    // The table to describe is named by `table`; `assigned` lists the UPDATE's assigned columns,
    // and an expected nullopt means the UPDATE can be followed.
    const char* name;
    // The tables, per server; nullptr where the server has no such thing.
    const char* mariadb;
    const char* postgres;
    const char* sqlite;
    const char* table;
    std::vector<std::string> assigned;
    std::optional<std::string> expected;
    bool withTrigger = false;  // a trigger on t besides
};

// Each setup is one exec, and several statements in it are separated by ';'.
const char* const kPlain = "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER)";
const char* const kCascade =
    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER);"
    " CREATE TABLE c (id INTEGER PRIMARY KEY, tk INTEGER, FOREIGN KEY (tk) REFERENCES t (k) ON UPDATE CASCADE)";
// RESTRICT changes no other row, so this setup is expected to be followed.
const char* const kRestrict =
    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER);"
    " CREATE TABLE c (id INTEGER PRIMARY KEY, tk INTEGER, FOREIGN KEY (tk) REFERENCES t (k) ON UPDATE RESTRICT)";
const char* const kSetNull =
    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER);"
    " CREATE TABLE c (id INTEGER PRIMARY KEY, tk INTEGER, FOREIGN KEY (tk) REFERENCES t (k) ON UPDATE SET NULL)";
// Here t is the referencing table: the cascade runs from p into t, and an UPDATE of t sets off no
// cascade, so it is followed.
const char* const kCascadeFromIt =
    "CREATE TABLE p (id INTEGER PRIMARY KEY);"
    " CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, FOREIGN KEY (v) REFERENCES p (id) ON UPDATE CASCADE)";
const char* const kView = "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER); CREATE VIEW w AS SELECT k, v FROM t";
const char* const kNoKey = "CREATE TABLE t (k INTEGER, v INTEGER)";

// The case's tables on `server`, or nullptr where it has no such thing.
const char* setupOn(const Server& server, const RefusalCase& c) {
    // nullptr means the case has no setup on that server; any kind other than MariaDB and
    // PostgreSQL takes the SQLite setup.
    return server.kind == ServerKind::MariaDb      ? c.mariadb
           : server.kind == ServerKind::PostgreSql ? c.postgres
                                                   : c.sqlite;
}

class Refusal : public ::testing::TestWithParam<std::tuple<Server, RefusalCase>> {};

TEST_P(Refusal, NamesTheFirstCause) {
    const auto& [server, c] = GetParam();
    const char* setup = setupOn(server, c);
    // The skip check comes after setupOn, which needs no server; refusalsThatApply has already
    // dropped the cases without a setup.
    if (server.provider->needsServer && testServers().skipped) GTEST_SKIP() << *testServers().skipped;
    const auto backend = server.provider->make();
    backend->exec(setup);
    // The trigger is created after the tables, and the connection opened after both, so the
    // catalog sees the finished schema.
    if (c.withTrigger) backend->exec(triggerOn(server.kind, "t"));
    const auto connection = connect(*backend);
    const CatalogQuery query = queryOn(connection);

    const TableInfo table = describeTable(connection, server.kind, {c.table}, query);

    EXPECT_EQ(whyUnfollowable(server.kind, table, c.assigned, query, server.dbmsName), c.expected);
}

const std::string kNoKeyPhrase = "it has no primary key";
const std::string kTriggers = "it has triggers";
const std::string kForeignKey = "a foreign key with ON UPDATE points at it";

// The "Before" cases fix the order of causes where two apply: no key, an assigned key and a MyISAM
// engine are named before triggers, and triggers before a cascading foreign key. "K" against key
// column k shows that assigned names match the key regardless of case, while the message names the
// column as the catalog stores it.
const RefusalCase kRefusalCases[] = {
        RefusalCase{"Keyed", kPlain, kPlain, kPlain, "t", {"v"}, std::nullopt},
        // Values the SQLite3 ODBC driver would hand over inexactly, or as
        // another storage class than they have, in a column the record keeps.
        RefusalCase{"SqliteRealAssigned", nullptr, nullptr, "CREATE TABLE t (k INTEGER PRIMARY KEY, v REAL)", "t", {"v"},
                    std::string("the SQLite ODBC driver does not hand over the values of its column v (declared 'REAL')"
                                " exactly; an sqlite: connection records them")},
        RefusalCase{"SqliteBlobAssigned", nullptr, nullptr, "CREATE TABLE t (k INTEGER PRIMARY KEY, v BLOB)", "t", {"v"},
                    std::string("the SQLite ODBC driver does not hand over the values of its column v (declared 'BLOB')"
                                " exactly; an sqlite: connection records them")},
        RefusalCase{"SqliteUntypedAssigned", nullptr, nullptr, "CREATE TABLE t (k INTEGER PRIMARY KEY, v)", "t", {"v"},
                    std::string("the SQLite ODBC driver does not hand over the values of its column v (declared '')"
                                " exactly; an sqlite: connection records them")},
        RefusalCase{"SqliteNumericKey", nullptr, nullptr, "CREATE TABLE t (k NUMERIC PRIMARY KEY, v TEXT)", "t", {"v"},
                    std::string("the SQLite ODBC driver does not hand over the values of its column k (declared 'NUMERIC')"
                                " exactly; an sqlite: connection records them")},
        RefusalCase{"SqliteRealNotAssigned", nullptr, nullptr,
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v VARCHAR(10), r REAL)", "t", {"v"}, std::nullopt},
        RefusalCase{"NoKey", kNoKey, kNoKey, kNoKey, "t", {"v"}, kNoKeyPhrase},
        RefusalCase{"NoKeyBeforeTriggers", kNoKey, kNoKey, kNoKey, "t", {"v"}, kNoKeyPhrase, true},
        RefusalCase{"View", kView, kView, kView, "w", {"v"}, std::string("it is a view")},
        RefusalCase{"KeyAssigned", kPlain, kPlain, kPlain, "t", {"v", "K"}, std::string("it assigns its key column k")},
        RefusalCase{"KeyAssignedBeforeTriggers", kPlain, kPlain, kPlain, "t", {"k"},
                    std::string("it assigns its key column k"), true},
        RefusalCase{"GeneratedAssigned",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER AS (v * 2))",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER GENERATED ALWAYS AS (v * 2) STORED)",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER GENERATED ALWAYS AS (v * 2))",
                    "t", {"v", "g"}, std::string("it assigns the generated column g")},
        RefusalCase{"GeneratedNotAssigned",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER AS (v * 2) STORED)",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER GENERATED ALWAYS AS (v * 2) STORED)",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, g INTEGER GENERATED ALWAYS AS (v * 2) STORED)",
                    "t", {"v"}, std::nullopt},
        RefusalCase{"AutoIncrementAssigned",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, n INTEGER AUTO_INCREMENT UNIQUE)",
                    "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER, n INTEGER GENERATED BY DEFAULT AS IDENTITY)",
                    nullptr, "t", {"n"}, std::string("it assigns the generated column n")},
        RefusalCase{"UnlistedColumnAssigned", kPlain, kPlain, kPlain, "t", {"v", "nosuch"},
                    std::string("it assigns nosuch, which the catalog does not list among its columns")},
        RefusalCase{"Trigger", kPlain, kPlain, kPlain, "t", {"v"}, kTriggers, true},
        RefusalCase{"ForeignKeyCascadesToIt", kCascade, kCascade, kCascade, "t", {"v"}, kForeignKey},
        RefusalCase{"TriggersBeforeForeignKey", kCascade, kCascade, kCascade, "t", {"v"}, kTriggers, true},
        RefusalCase{"ForeignKeySetsNull", kSetNull, kSetNull, kSetNull, "t", {"v"}, kForeignKey},
        RefusalCase{"ForeignKeyRestricts", kRestrict, kRestrict, kRestrict, "t", {"v"}, std::nullopt},
        RefusalCase{"ForeignKeyCascadesFromIt", kCascadeFromIt, kCascadeFromIt, kCascadeFromIt, "t", {"v"},
                    std::nullopt},
        RefusalCase{"MyIsam", "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER) ENGINE=MyISAM", nullptr, nullptr,
                    "t", {"v"}, std::string("its engine MyISAM has no transactions")},
        RefusalCase{"MyIsamBeforeTriggers", "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER) ENGINE=MyISAM",
                    nullptr, nullptr, "t", {"v"}, std::string("its engine MyISAM has no transactions"), true},
        RefusalCase{"Aria", "CREATE TABLE t (k INTEGER PRIMARY KEY, v INTEGER) ENGINE=Aria", nullptr, nullptr,
                    "t", {"v"}, std::string("its engine Aria has no transactions")}};

// Each case on each server that has such a table.
std::vector<std::tuple<Server, RefusalCase>> refusalsThatApply() {
    // Every server paired with every case that has a setup on it, so MyISAM runs only on MariaDB
    // and the SQLite driver cases only on SQLite.
    std::vector<std::tuple<Server, RefusalCase>> cases;
    for (const Server& server : kServers)
        for (const RefusalCase& c : kRefusalCases)
            if (setupOn(server, c)) cases.emplace_back(server, c);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, Refusal, ::testing::ValuesIn(refusalsThatApply()),
    [](const auto& param) {
        // Test names join provider and case, as in a provider name followed by "_Keyed".
        return std::string(std::get<0>(param.param).provider->name) + "_" + std::get<1>(param.param).name;
    });

TEST(Refusal, UnknownServerBeforeAnything) {
    TableInfo table;
    table.name = {"t"};
    // A query that fails the test if it is called: an unknown server has to be refused before any
    // catalog query is made.
    const CatalogQuery never = [](const std::string& sql) -> Rows {
        ADD_FAILURE() << "asked: " << sql;
        return {};
    };
    // The refusal names the server by the DBMS name passed in, here Oracle.
    EXPECT_EQ(whyUnfollowable(ServerKind::Unknown, table, {"v"}, never, "Oracle"),
              "the catalog of this server (Oracle) is not known");
}

}  // namespace
}  // namespace providers
