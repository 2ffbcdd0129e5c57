// The statement classifier of the ODBC change record, on any text in any
// dialect (the first byte's bits choose it). Every statement it finds is
// consistent: a reason exactly when unfollowed; an UPDATE's target and
// condition are pieces of the text, its table and columns named. The reads
// the capture builds from an UPDATE's parts are one query, as the server
// would read them: no comment or quote of the text runs into what the
// capture adds; and the parts put together again read the same.

#include "FuzzCheck.h"

#include "odbc/StatementClassifier.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using dataaccess::detail::odbc::classifyStatements;
using dataaccess::detail::odbc::ClassifiedStatement;
using dataaccess::detail::odbc::SqlDialect;
using editdb::fuzz::require;

SqlDialect dialectOf(std::uint8_t bits) {
    SqlDialect dialect;
    dialect.bracketIdentifiers = bits & 0x01;
    dialect.backquoteIdentifiers = bits & 0x02;
    dialect.doubleQuoteIdentifiers = bits & 0x04;
    dialect.backslashEscapes = bits & 0x08;
    dialect.dollarQuotes = bits & 0x10;
    dialect.escapeStrings = bits & 0x20;
    dialect.hashComments = bits & 0x40;
    dialect.dashDashNeedsSpace = bits & 0x80;
    return dialect;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A piece of the text as the classifier gives it: found in it, trimmed.
bool isTrimmedPiece(std::string_view text, const std::string& piece) {
    return !piece.empty() && text.find(piece) != std::string_view::npos && !isSpace(piece.front()) && !isSpace(piece.back());
}

// The locking reads the capture builds, each one query.
void checkReadsOf(const ClassifiedStatement& update, const SqlDialect& dialect) {
    const std::string where = update.condition.empty() ? "" : " WHERE " + update.condition;
    for (const std::string& read : {"SELECT * FROM " + update.target + where + " FOR UPDATE",
                                    "SELECT * FROM " + update.target + " WITH (UPDLOCK, HOLDLOCK)" + where}) {
        const auto statements = classifyStatements(read, dialect);
        require(statements.size() == 1, "an UPDATE's read is one statement");
        const ClassifiedStatement& statement = statements.front();
        require(statement.kind == ClassifiedStatement::Kind::Query || statement.reason == "a SELECT ... INTO",
                "an UPDATE's read is a query");
    }
}

// An UPDATE built of the parts reads as the same UPDATE again.
void checkPartsReadAgain(const ClassifiedStatement& update, const SqlDialect& dialect) {
    const std::string where = update.condition.empty() ? "" : " WHERE " + update.condition;
    const auto statements = classifyStatements("UPDATE " + update.target + " SET x=1" + where, dialect);
    require(statements.size() == 1 && statements.front().kind == ClassifiedStatement::Kind::Update,
            "an UPDATE of the parts is one UPDATE");
    const ClassifiedStatement& again = statements.front();
    require(again.table == update.table && again.target == update.target && again.condition == update.condition,
            "an UPDATE of the parts has the same parts");
}

void checkUpdate(std::string_view text, const ClassifiedStatement& update, const SqlDialect& dialect) {
    require(!update.table.empty() && update.table.size() <= 3, "an UPDATE's table has one to three parts");
    require(std::none_of(update.table.begin(), update.table.end(), [](const std::string& part) { return part.empty(); }),
            "each part of an UPDATE's table named");
    require(!update.assigned.empty(), "an UPDATE assigns a column");
    require(std::none_of(update.assigned.begin(), update.assigned.end(), [](const std::string& column) { return column.empty(); }),
            "each assigned column named");
    require(isTrimmedPiece(text, update.target), "an UPDATE's target is a trimmed piece of the text");
    require(update.condition.empty() || isTrimmedPiece(text, update.condition),
            "an UPDATE's condition is a trimmed piece of the text");
    checkReadsOf(update, dialect);
    checkPartsReadAgain(update, dialect);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const SqlDialect dialect = dialectOf(data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto statements = classifyStatements(text, dialect);
    require(statements.size() <= static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) + 1,
            "no more statements than semicolons allow");
    for (const ClassifiedStatement& statement : statements) {
        const bool unfollowed = statement.kind == ClassifiedStatement::Kind::Unfollowed;
        require(unfollowed != statement.reason.empty(), "a reason exactly for an unfollowed statement");
        if (statement.kind == ClassifiedStatement::Kind::Update) checkUpdate(text, statement, dialect);
        else require(statement.table.empty() && statement.target.empty() && statement.assigned.empty() &&
                         statement.condition.empty(),
                     "only an UPDATE has parts");
    }
    return 0;
}
