#pragma once

// Tells which statements of a command text the change record can follow.
// A small tokenizer, not an SQL parser: it knows quoted identifiers, string
// literals with the server's escapes, and comments, so that a keyword inside
// any of them is never taken for one; it takes apart only the one shape of
// UPDATE the record reads before and after, and calls everything else
// either a query, which changes nothing, or a statement it cannot follow.

#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail::odbc {

// How the server reads a text, as far as telling statements apart needs.
struct SqlDialect {
    bool bracketIdentifiers = false;     // [name]: SQL Server, SQLite, MariaDB in MSSQL mode
    bool backquoteIdentifiers = false;   // `name`: MariaDB, SQLite
    bool doubleQuoteIdentifiers = true;  // "name" names, not quotes a string (MariaDB: only with ANSI_QUOTES)
    bool backslashEscapes = false;       // 'it\'s': MariaDB unless NO_BACKSLASH_ESCAPES, even in MSSQL mode
    bool dollarQuotes = false;           // $tag$ ... $tag$: PostgreSQL
    bool escapeStrings = false;          // E'it\'s' holds backslash escapes: PostgreSQL
    bool hashComments = false;           // # to the line's end: MariaDB
    bool dashDashNeedsSpace = false;     // "--" opens a comment only before white space or the end: MariaDB
};

// One statement of a command text, as the record sees it.
struct ClassifiedStatement {
    enum class Kind {
        Query,       // SELECT (WITH ... SELECT, VALUES, SHOW): changes nothing
        Update,      // a single-table UPDATE that the record can read before and after
        Unfollowed,  // anything else: the record cannot say what it changed
    };

    Kind kind = Kind::Unfollowed;
    // Unfollowed: why, as a phrase that follows "the record cannot follow ",
    // e.g. "a DELETE", "an UPDATE with ORDER BY", "an UPDATE whose condition
    // calls RAND", "a statement it does not know (MERGE)".
    std::string reason;
    // Update: the table as written, schema included, unquoted parts in
    // order ({"GZS007"}, {"dbo", "GZS007"}), for the catalog calls ...
    std::vector<std::string> table;
    // ... and the table and any alias verbatim (from the table's first
    // token to the alias's last: no modifier, no comment before SET), for
    // the reads' FROM, so that the condition's names still bind.
    std::string target;
    // Update: the columns the SET list assigns, unquoted, any alias or
    // table prefix dropped, in the order written.
    std::vector<std::string> assigned;
    // Update: the text after WHERE, verbatim up to the statement's last
    // token (a comment after it and the terminating semicolon left out, so
    // that text appended after a space stays outside any comment); empty
    // for an UPDATE of every row.
    std::string condition;
};

// Every statement of `sql` (UTF-8) in order; the empty statements between
// semicolons, and a text of white space and comments alone, are skipped.
// Never throws for any input: an unterminated quote or comment makes the
// rest of the text one Unfollowed statement.
std::vector<ClassifiedStatement> classifyStatements(std::string_view sql, const SqlDialect& dialect);

}  // namespace dataaccess::detail::odbc
