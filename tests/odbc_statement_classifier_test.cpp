// Which statements of a command text the ODBC change record can follow:
// the tokenizer (a keyword inside a quote or comment of each kind is no
// keyword, per server), the one UPDATE shape it takes apart, and a
// refusal of each kind it names.

#include "odbc/StatementClassifier.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using dataaccess::detail::odbc::classifyStatements;
using dataaccess::detail::odbc::ClassifiedStatement;
using dataaccess::detail::odbc::SqlDialect;
using Kind = ClassifiedStatement::Kind;

// Backquotes name things, "..." is a string, a backslash escapes inside quotes, '#' opens a
// comment, and "--" opens one only before white space, so "c=c--1" stays an expression in the
// tests below.
SqlDialect mariaDb() {
    SqlDialect dialect;
    dialect.backquoteIdentifiers = true;
    dialect.doubleQuoteIdentifiers = false;
    dialect.backslashEscapes = true;
    dialect.hashComments = true;
    dialect.dashDashNeedsSpace = true;
    return dialect;
}

// sql_mode MSSQL: brackets, and "..." names (ANSI_QUOTES).
SqlDialect mariaDbMssql() {
    // Starts from mariaDb() so that backslash escapes, '#' comments and the "--" rule still hold;
    // it only adds [...] names and turns "..." from a string into a name.
    SqlDialect dialect = mariaDb();
    dialect.bracketIdentifiers = true;
    dialect.doubleQuoteIdentifiers = true;
    return dialect;
}

// Only bracket names are set here, and every other flag keeps SqlDialect's default; the tests rely
// on '#' not opening a comment under this dialect, so "#t" reads as a table name.
SqlDialect sqlServer() {
    SqlDialect dialect;
    dialect.bracketIdentifiers = true;
    return dialect;
}

// Adds $tag$...$tag$ quotes and E'...' strings, in which a backslash escapes the quote; a plain
// '...' string still does not take backslash escapes.
SqlDialect postgres() {
    SqlDialect dialect;
    dialect.dollarQuotes = true;
    dialect.escapeStrings = true;
    return dialect;
}

// Both [...] and `...` name things; the correction's own statements use [GUID], which is why this
// dialect is among the three looped over below.
SqlDialect sqlite() {
    SqlDialect dialect;
    dialect.bracketIdentifiers = true;
    dialect.backquoteIdentifiers = true;
    return dialect;
}

// One statement's wanted reading: table is the name split into its parts without quotes (schema
// first), assigned holds the column names without any alias qualifier, and condition is the text
// after WHERE, trimmed.
struct Expected {
    Kind kind;
    std::vector<std::string> table;
    std::vector<std::string> assigned;
    std::string condition;
    // Compared as a substring of the actual reason, so the tests stay stable when the full wording
    // of a refusal grows.
    std::string reasonPart;  // Unfollowed: a piece of its reason
};

// Fields that do not belong to a kind are left empty; for Query, expectClassified still compares
// them, so a query must report no table, no columns and no condition.
Expected query() { return {Kind::Query, {}, {}, {}, {}}; }
Expected update(std::vector<std::string> table, std::vector<std::string> assigned, std::string condition) {
    return {Kind::Update, std::move(table), std::move(assigned), std::move(condition), {}};
}
Expected refused(std::string reasonPart) { return {Kind::Unfollowed, {}, {}, {}, std::move(reasonPart)}; }

// One command text read under one dialect, with its statements in order; an empty list means the
// text must yield no statements at all.
struct Case {
    std::string sql;
    SqlDialect dialect;
    std::vector<Expected> statements;
};

// Lets EXPECT_STREQ print a readable kind on failure instead of an enum's integer; "?" appears
// only for a value outside the three cases.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Query: return "Query";
    case Kind::Update: return "Update";
    case Kind::Unfollowed: return "Unfollowed";
    }
    return "?";
}

// ASSERT_EQ on the count returns from this whole function, so a case with the wrong number of
// statements also stops the cases listed after it in the same call.
void expectClassified(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto statements = classifyStatements(c.sql, c.dialect);
        ASSERT_EQ(statements.size(), c.statements.size());
        for (std::size_t i = 0; i < statements.size(); ++i) {
            const ClassifiedStatement& got = statements[i];
            const Expected& want = c.statements[i];
            // The actual reason is put into the trace so that a wrong kind shows why the
            // classifier decided as it did.
            SCOPED_TRACE("statement " + std::to_string(i + 1) + ", reason: " + got.reason);
            EXPECT_STREQ(kindName(got.kind), kindName(want.kind));
            // For a refusal only the reason is checked; table, assigned and condition are not
            // compared.
            if (want.kind == Kind::Unfollowed) {
                EXPECT_TRUE(got.reason.find(want.reasonPart) != std::string::npos)
                    << "the reason \"" << got.reason << "\" does not say \"" << want.reasonPart << "\"";
                continue;
            }
            // Any statement that is followed must carry an empty reason.
            EXPECT_TRUE(got.reason.empty());
            EXPECT_EQ(got.table, want.table);
            EXPECT_EQ(got.assigned, want.assigned);
            EXPECT_EQ(got.condition, want.condition);
        }
    }
}

// The statements the correction itself runs, on the servers it runs on.
TEST(StatementClassifier, TheCorrectionsOwnStatements) {
    // Each statement starts with a space and uses [GUID], so it can only be read by dialects with
    // bracket names: all three dialects in the loop set bracketIdentifiers.
    const std::string flag = " update GZS007 set SSSS014=-1 where GZS007004='{0A1B2C3D-0000-4000-8000-000000000001}'";
    const std::string probe =
        " Select * from GZS007 where GZS007002='G1' AND GZS007005=1 AND [GUID]<>'{0A1B2C3D-0000-4000-8000-000000000002}'";
    const std::string target = " update GZS007 set GZS007006=0 where [GUID]='{0A1B2C3D-0000-4000-8000-000000000002}'";
    // The same three texts must give the same parts on each server the correction runs on.
    for (const SqlDialect& dialect : {mariaDbMssql(), sqlServer(), sqlite()}) {
        expectClassified({
            {flag, dialect, {update({"GZS007"}, {"SSSS014"}, "GZS007004='{0A1B2C3D-0000-4000-8000-000000000001}'")}},
            {probe, dialect, {query()}},
            {target, dialect, {update({"GZS007"}, {"GZS007006"}, "[GUID]='{0A1B2C3D-0000-4000-8000-000000000002}'")}},
        });
    }
}

// A keyword or semicolon inside a quote or comment is none, each server
// reading its own quotes.
TEST(StatementClassifier, QuotesAndCommentsHideKeywords) {
    // Under SQL Server the backslash does not escape, so "it\'" closes the string; the first
    // statement ends at the following ';' with no WHERE, and the rest, "DELETE FROM x' WHERE k=1",
    // opens a quote that never closes.
    expectClassified({
        {"UPDATE t SET c='; DELETE FROM x' WHERE k=1", sqlServer(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c='it''s; ORDER BY x' WHERE k=1", postgres(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c=1 -- ORDER BY x", postgres(), {update({"t"}, {"c"}, "")}},
        {"UPDATE t SET c=1 /* ; DELETE FROM x */ WHERE k=1 /* after */ ;", sqlite(), {update({"t"}, {"c"}, "k=1")}},
        // A comment inside the condition stays in it; one after it does not.
        {"update t set c=1 where a=1 -- first\n  and b=2 -- last", sqlite(),
         {update({"t"}, {"c"}, "a=1 -- first\n  and b=2")}},
        // "..." is a string on MariaDB without ANSI_QUOTES, a name elsewhere.
        {"UPDATE t SET c=\"x; DELETE FROM y\" WHERE k=1", mariaDb(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE \"my t\" SET \"c\"\"d\"=1 WHERE \"k;\"=1", postgres(), {update({"my t"}, {"c\"d"}, "\"k;\"=1")}},
        {"UPDATE \"t\" SET c=1", mariaDb(), {refused("not one table")}},
        // A backslash escapes a quote on MariaDB, nowhere else.
        {"UPDATE t SET c='it\\'s; DELETE FROM x' WHERE k=1", mariaDb(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c='it\\'s; DELETE FROM x' WHERE k=1", sqlServer(),
         {update({"t"}, {"c"}, ""), refused("unterminated")}},
        {"UPDATE t SET c=E'it\\'s; DELETE' WHERE k=1", postgres(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c=$x$ ; DELETE FROM y $$ $x$, d=$$;$$ WHERE k=1", postgres(), {update({"t"}, {"c", "d"}, "k=1")}},
        {"UPDATE [my t] SET [a]]b]=1 WHERE [k;]=1", sqlServer(), {update({"my t"}, {"a]b"}, "[k;]=1")}},
        {"UPDATE `d`.`t` AS x SET x.`c``d`=1 WHERE x.k=';'", mariaDb(), {update({"d", "t"}, {"c`d"}, "x.k=';'")}},
        // '#' comments on MariaDB, a temporary table's name on SQL Server.
        {"UPDATE t SET c=1 # WHERE k=1", mariaDb(), {update({"t"}, {"c"}, "")}},
        {"UPDATE #t SET c=1 WHERE k=1", sqlServer(), {update({"#t"}, {"c"}, "k=1")}},
        // MariaDB's "--" opens a comment only before white space.
        {"UPDATE t SET c=c--1 WHERE k=1", mariaDb(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c=c--1 WHERE k=1", postgres(), {update({"t"}, {"c"}, "")}},
        {"UPDATE t SET c=1 WHERE k=1 --", mariaDb(), {update({"t"}, {"c"}, "k=1")}},
        {"UPDATE t SET c=1 WHERE k=1 --;", mariaDb(), {refused("ends in an operator")}},
        // Names and text beyond ASCII.
        {"UPDATE t\xC3\xA4 SET \xC3\xB6='\xC3\xBC;' WHERE k='\xC3\x9F'", sqlite(),
         {update({"t\xC3\xA4"}, {"\xC3\xB6"}, "k='\xC3\x9F'")}},
    });
}

// Texts whose reading no server shares with certainty: the statement is
// unfollowed, and an unterminated quote or comment takes the rest of the text.
TEST(StatementClassifier, UncertainTextIsUnfollowed) {
    // Here a quote or comment left open swallows everything after it, including later semicolons,
    // so only the statements before it survive, as the second and fourth cases show.
    expectClassified({
        {"SELECT 'abc", sqlServer(), {refused("unterminated")}},
        {"SELECT 1; UPDATE t SET c=[x WHERE k=1; DELETE FROM t", sqlServer(), {query(), refused("unterminated")}},
        {"UPDATE t SET c=1 /* open ; DELETE FROM t", sqlite(), {refused("unterminated")}},
        {"SELECT 1; /* open", sqlite(), {query(), refused("unterminated")}},
        {"UPDATE t SET c=$a$ x $b$ WHERE k=1", postgres(), {refused("unterminated")}},
        {"UPDATE t SET c='x\\", mariaDb(), {refused("unterminated")}},
        {"UPDATE t SET c=1 /*! , d=2 */ WHERE k=1", mariaDb(), {refused("executable comment")}},
        {"/*!40101 SET NAMES utf8 */", mariaDb(), {refused("executable comment")}},
        {"/* a /* b */ UPDATE t SET c=1 */ SELECT 1", postgres(), {refused("comment within a comment")}},
        {"/*/*/ SELECT 1", sqlServer(), {refused("comment within a comment")}},
        {"UPDATE t SET c=1 -- note\rWHERE k=1", sqlServer(), {refused("carriage return")}},
        {"UPDATE t SET c=1 -- note\r\nWHERE k=1", sqlServer(), {update({"t"}, {"c"}, "k=1")}},
    });
}

// Empty statements between ";;" or made only of white space and comments are dropped: the first
// text gives three results, not five, and a text of only comments and semicolons gives none.
TEST(StatementClassifier, BatchesSplitAtSemicolons) {
    expectClassified({
        {"SELECT 1; UPDATE t SET c=1 WHERE k=2;; ;\n DELETE FROM t;", sqlite(),
         {query(), update({"t"}, {"c"}, "k=2"), refused("a DELETE")}},
        {"  -- nothing\n /* at all */ ; ;", postgres(), {}},
        {"", postgres(), {}},
    });
}

// Read-only forms count as queries, including a locking FOR UPDATE and MariaDB's EXPLAIN UPDATE. A
// write hidden inside, such as INTO, a WITH around a change, or Postgres's EXPLAIN ANALYZE that
// runs its statement, is refused. "INSERT(" after SELECT is a function call, not a statement.
TEST(StatementClassifier, Queries) {
    expectClassified({
        {"SELECT * FROM t WHERE k=1 FOR UPDATE", mariaDb(), {query()}},
        {"with x as (select 1) select * from x", postgres(), {query()}},
        {"WITH x AS (SELECT 1) SELECT * FROM x FOR NO KEY UPDATE", postgres(), {query()}},
        {"(SELECT 1) UNION (SELECT 2)", sqlite(), {query()}},
        {"VALUES (1), (2)", postgres(), {query()}},
        {"SHOW TABLES", mariaDb(), {query()}},
        {"EXPLAIN UPDATE t SET c=1", mariaDb(), {query()}},
        {"SELECT * INTO t2 FROM t", sqlServer(), {refused("a SELECT ... INTO")}},
        {"SELECT c FROM t INTO OUTFILE '/tmp/x'", mariaDb(), {refused("a SELECT ... INTO")}},
        {"WITH x AS (SELECT 1) UPDATE t SET c=1", sqlServer(), {refused("a WITH ... UPDATE")}},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", postgres(), {refused("a WITH ... DELETE")}},
        {"EXPLAIN (ANALYZE) UPDATE t SET c=1", postgres(), {refused("EXPLAIN ANALYZE")}},
        // SQL Server runs statements that no semicolon parts.
        {"SELECT * FROM t DELETE FROM t", sqlServer(), {refused("a SELECT ... DELETE")}},
        {"SELECT INSERT(c, 1, 1, 'x') FROM t", mariaDb(), {query()}},
    });
}

// The one UPDATE shape: its table with schema and alias, assigned
// columns, and condition; and what stays an UPDATE the record follows.
TEST(StatementClassifier, UpdateParts) {
    // White space around the dot and the brackets are removed in table, while target keeps the
    // text as written, alias included. Both "a.c" and "[d] += 2" are reduced to bare column names,
    // and a compound assignment counts as assigning d.
    const auto statements = classifyStatements("UPDATE dbo . [t] AS a SET a.c = 1, [d] += 2 WHERE a.k = 1", sqlServer());
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].kind, Kind::Update);
    EXPECT_EQ(statements[0].table, (std::vector<std::string>{"dbo", "t"}));
    EXPECT_EQ(statements[0].target, "dbo . [t] AS a");
    EXPECT_EQ(statements[0].assigned, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(statements[0].condition, "a.k = 1");

    // The target for the reads' FROM: the table and alias as written, no
    // modifier before them, no comment after them.
    for (const auto& [sql, target] : std::vector<std::pair<std::string, std::string>>{
             {"UPDATE LOW_PRIORITY `t` x SET x.c = 1", "`t` x"},
             {"UPDATE d.t /* c */ SET c = 1", "d.t"},
             {"UPDATE t -- c\n AS x SET c = 1", "t -- c\n AS x"},
         }) {
        // Each target shows a separate rule: a modifier before the table is left out, a comment
        // after it is dropped, and a comment between the table and its alias stays.
        const auto read = classifyStatements(sql, mariaDb());
        ASSERT_EQ(read.size(), 1u) << sql;
        EXPECT_EQ(read[0].target, target) << sql;
    }

    // Functions in the SET list are accepted even when they read the clock or a variable; only the
    // condition is refused for them, as the Refusals test shows. Bare names such as rand or now
    // are not calls.
    expectClassified({
        {"UPDATE LOW_PRIORITY t x SET x.c = 1", mariaDb(), {update({"t"}, {"c"}, "")}},
        {"UPDATE db.s.t SET c = (1 + 2) * 3, d = f(c, 'x')", sqlServer(), {update({"db", "s", "t"}, {"c", "d"}, "")}},
        // Values read back after the UPDATE may change from one statement to the next.
        {"UPDATE t SET c = NOW(), d = @v WHERE k = 1", mariaDb(), {update({"t"}, {"c", "d"}, "k = 1")}},
        // Names like those functions', not calls.
        {"UPDATE t SET c = 1 WHERE rand = 2 AND now > 1", mariaDb(), {update({"t"}, {"c"}, "rand = 2 AND now > 1")}},
        {"UPDATE t SET c = CASE WHEN a IS DISTINCT FROM b THEN 1 END WHERE a IS NOT DISTINCT FROM b", postgres(),
         {update({"t"}, {"c"}, "a IS NOT DISTINCT FROM b")}},
        {"UPDATE t SET c = 1 WHERE tags @> ARRAY['a']", postgres(), {update({"t"}, {"c"}, "tags @> ARRAY['a']")}},
    });
}

// Each kind of statement or UPDATE the record cannot follow, with its reason.
TEST(StatementClassifier, Refusals) {
    // Each case pairs one construct with the piece of reason that must name it. The UPDATE cases
    // cover every clause or form that would make the condition alone unable to tell which rows
    // changed.
    expectClassified({
        {"DELETE FROM t WHERE k=1", sqlServer(), {refused("a DELETE")}},
        {"INSERT INTO t VALUES (1)", sqlServer(), {refused("an INSERT")}},
        {"INSERT INTO t VALUES (1) ON DUPLICATE KEY UPDATE c=2", mariaDb(), {refused("ON DUPLICATE KEY UPDATE")}},
        {"INSERT INTO t VALUES (1) ON CONFLICT (k) DO UPDATE SET c=2", postgres(), {refused("ON CONFLICT")}},
        {"REPLACE INTO t VALUES (1)", mariaDb(), {refused("a REPLACE")}},
        {"MERGE INTO t USING u ON t.k=u.k WHEN MATCHED THEN UPDATE SET c=1", sqlServer(), {refused("a MERGE")}},
        {"CALL p()", mariaDb(), {refused("a CALL")}},
        {"EXEC p", sqlServer(), {refused("an EXEC")}},
        {"CREATE TABLE t (k int)", sqlite(), {refused("a schema change (CREATE)")}},
        {"TRUNCATE TABLE t", postgres(), {refused("a TRUNCATE")}},
        {"set names utf8", mariaDb(), {refused("a statement it does not know (SET)")}},
        {"BEGIN", postgres(), {refused("(BEGIN)")}},
        {"\x01 x", postgres(), {refused("a statement it does not know (?)")}},
        {"(UPDATE t SET c=1)", postgres(), {refused("a statement it does not know (UPDATE)")}},

        {"UPDATE t SET c=1 WHERE k>1 ORDER BY k", mariaDb(), {refused("an UPDATE with ORDER BY")}},
        {"UPDATE t SET c=1 ORDER BY k LIMIT 1", mariaDb(), {refused("an UPDATE with ORDER BY")}},
        {"UPDATE t SET c=1 WHERE k>1 LIMIT 1", mariaDb(), {refused("an UPDATE with LIMIT")}},
        {"UPDATE TOP (1) t SET c=1", sqlServer(), {refused("an UPDATE with TOP")}},
        {"UPDATE t SET c=1 OUTPUT inserted.k WHERE k=1", sqlServer(), {refused("an UPDATE with OUTPUT")}},
        {"UPDATE t SET c=1 WHERE k=1 RETURNING k", postgres(), {refused("an UPDATE with RETURNING")}},
        {"UPDATE t SET c=u.c FROM u WHERE t.k=u.k", postgres(), {refused("an UPDATE with FROM")}},
        {"UPDATE t JOIN u ON t.k=u.k SET t.c=u.c", mariaDb(), {refused("an UPDATE with JOIN")}},
        {"UPDATE t a INNER JOIN u b ON a.k=b.k SET a.c=1", mariaDb(), {refused("an UPDATE with JOIN")}},
        {"UPDATE t, u SET t.c=u.c WHERE t.k=u.k", mariaDb(), {refused("an UPDATE of several tables")}},
        {"UPDATE t WITH (ROWLOCK) SET c=1", sqlServer(), {refused("an UPDATE with WITH after its table")}},
        {"UPDATE IGNORE t SET c=1", mariaDb(), {refused("an UPDATE IGNORE")}},
        {"UPDATE OR REPLACE t SET c=1", sqlite(), {refused("an UPDATE OR REPLACE")}},
        {"UPDATE ONLY t SET c=1", postgres(), {refused("an UPDATE ONLY")}},
        {"UPDATE (SELECT * FROM t) SET c=1", postgres(), {refused("not one table")}},
        // A keyword for a name: the reads built of it would be other statements.
        {"update update set c=1", sqlServer(), {refused("not one table")}},
        {"UPDATE t SET delete=1", sqlServer(), {refused("SET list it cannot read")}},
        {"UPDATE t SET c=1 WHERE CURRENT OF cur", postgres(), {refused("CURRENT OF")}},
        {"UPDATE t SET c=(SELECT max(c) FROM u) WHERE k=1", sqlServer(), {refused("a subquery")}},
        {"UPDATE t SET c=1 WHERE EXISTS (SELECT 1 FROM u WHERE u.k=t.k)", sqlServer(), {refused("a subquery")}},
        {"UPDATE t SET c=1 WHERE k IN ((WITH x AS (SELECT 1) SELECT * FROM x))", postgres(), {refused("a subquery")}},
        {"UPDATE t SET c=1 WHERE k=1 UPDATE u SET d=2", sqlServer(), {refused("runs into another statement (UPDATE)")}},
        {"UPDATE t SET c=1 WHERE k < RAND()", mariaDb(), {refused("an UPDATE whose condition calls RAND")}},
        {"UPDATE t SET c=1 WHERE d < current_timestamp", postgres(), {refused("calls CURRENT_TIMESTAMP")}},
        {"UPDATE t SET c=1 WHERE d < DATEADD(day, -1, getdate ())", sqlServer(), {refused("calls GETDATE")}},
        {"UPDATE t SET c=1 WHERE k = NEXT VALUE FOR s", sqlServer(), {refused("calls NEXT VALUE FOR")}},
        {"UPDATE t SET c=1 WHERE d < datetime('now')", sqlite(), {refused("reads the clock ('now')")}},
        {"UPDATE t SET c=1 WHERE k = @k", sqlServer(), {refused("reads a variable (@k)")}},
        {"UPDATE t SET c=1 WHERE k = @@identity", mariaDb(), {refused("reads a variable (@@identity)")}},
        {"UPDATE t SET @x = c = c + 1", sqlServer(), {refused("an UPDATE that assigns a variable")}},
        {"UPDATE t SET c = (@x := @x + 1)", mariaDb(), {refused("an UPDATE that assigns a variable")}},
        {"UPDATE t SET (a, b) = (1, 2)", postgres(), {refused("assigns a row of columns")}},
        {"UPDATE t SET c = 1 WHERE (k = 1", sqlServer(), {refused("parentheses do not match")}},
        {"UPDATE t SET c = 1) WHERE k = 1", sqlServer(), {refused("parentheses do not match")}},
        {"UPDATE t SET c = 1 WHERE", sqlServer(), {refused("WHERE is empty")}},
        {"UPDATE t SET WHERE k = 1", sqlServer(), {refused("SET list it cannot read")}},
        {"UPDATE t SET c.WRITE('x', 0, 1)", sqlServer(), {refused("SET list it cannot read")}},
    });
}

// Large texts read whole, in one pass (a rescan per statement or token
// would take minutes here).
TEST(StatementClassifier, LargeTexts) {
    // A condition with a million keys, about 6.9 MB of text, must come back whole and unchanged in
    // condition.
    std::string keys;
    for (int i = 0; i < 1'000'000; ++i) keys += (i ? "," : "") + std::to_string(i);
    const std::string condition = "k IN (" + keys + ")";
    auto statements = classifyStatements("UPDATE t SET c = 1 WHERE " + condition, postgres());
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].condition, condition);

    // 500,000 short statements, each with a comment, must all be split and classified; the last
    // one still has to be a query.
    std::string batch;
    for (int i = 0; i < 500'000; ++i) batch += "SELECT 1 /* c */;";
    statements = classifyStatements(batch, sqlite());
    ASSERT_EQ(statements.size(), 500'000u);
    EXPECT_EQ(statements.back().kind, Kind::Query);

    // Ten million semicolons inside one string literal must not split the statement, so the
    // condition after the literal is still found as "k = 1".
    const std::string literal = "'" + std::string(10'000'000, ';') + "'";
    statements = classifyStatements("UPDATE t SET c = " + literal + " WHERE k = 1", mariaDb());
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].condition, "k = 1");
}

}  // namespace
