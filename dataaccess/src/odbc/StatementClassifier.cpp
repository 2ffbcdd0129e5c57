#include "StatementClassifier.h"

#include "editdb/dataaccess/Utf16.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dataaccess::detail::odbc {
namespace {

using Kind = ClassifiedStatement::Kind;

// Why a statement's text cannot be read with certainty, whatever its words.
constexpr const char* kUnterminated = "an unterminated quote or comment";
constexpr const char* kExecutableComment = "an executable comment (/*! ... */), which holds code";
// Servers that nest comments (PostgreSQL, SQL Server) and servers that do
// not (MariaDB, SQLite) end such a comment in different places.
constexpr const char* kNestedComment = "a comment within a comment";
// PostgreSQL ends a line comment at a carriage return, MariaDB and SQLite
// only at a line feed.
constexpr const char* kLoneCarriageReturn = "a line comment that a lone carriage return may end";
// Longer tags would make the search for the closing one slow.
constexpr const char* kLongDollarTag = "a dollar quote with a tag of over 64 bytes";
constexpr std::size_t kLongestDollarTag = 64;

// The UPDATE shapes the record does not take apart.
constexpr const char* kNotOneTable = "an UPDATE whose target is not one table";
constexpr const char* kUnreadableSet = "an UPDATE whose SET list it cannot read";
constexpr const char* kSubquery = "an UPDATE that reads another table (a subquery)";
constexpr const char* kAssignsVariable = "an UPDATE that assigns a variable";
constexpr const char* kUnbalanced = "an UPDATE whose parentheses do not match";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The bytes of a multi-byte UTF-8 character count as letters: the servers
// take non-ASCII letters in names.
bool startsWord(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || byte >= 0x80;
}
bool continuesWord(char c) { return startsWord(c) || isDigit(c) || c == '$'; }
char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `text` is the keyword `upper`, in any case.
bool sameWord(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upperAscii(text[i]) != upper[i]) return false;
    return true;
}

std::string upperCased(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}

// A piece of the statement for a reason's text: a keyword upper-cased, at
// most 40 bytes, whole characters of well-formed UTF-8 only (a report or
// JSON quotes it), control characters and broken bytes as '?'.
std::string shown(std::string_view text, bool keyword = true) {
    constexpr std::size_t kLongest = 40;
    std::string out;
    std::size_t at = 0;
    while (at < text.size() && out.size() < kLongest) {
        const Utf8Character c = decodeUtf8(text, at);
        const auto byte = static_cast<unsigned char>(text[at]);
        if (!c.valid || byte < 0x20 || byte == 0x7F) out += '?';
        else out += keyword ? upperCased(text.substr(at, c.length)) : std::string(text.substr(at, c.length));
        at += c.length;
    }
    if (at < text.size()) out += "...";
    return out;
}

// "a SELECT", "an UPDATE".
std::string withArticle(const std::string& word) {
    const bool vowel = !word.empty() && std::string_view("AEIOU").find(word.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + word;
}

struct Token {
    enum class Type { End, Word, QuotedName, String, Number, Variable, Symbol };
    Type type = Type::End;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Splits the text into tokens, one statement at a time: a semicolon outside
// every quote and comment ends one (as the End token). Comments and white
// space are passed over; what makes a statement's words uncertain (an
// unterminated quote, an executable comment) is kept as its doubt.
class Lexer {
public:
    Lexer(std::string_view sql, const SqlDialect& dialect) : sql_(sql), dialect_(dialect) {}

    bool finished() const { return at_ >= sql_.size(); }
    // Starts a statement: the last one's doubt is forgotten.
    void beginStatement() { doubt_ = nullptr; }
    const char* doubt() const { return doubt_; }
    std::string_view text(const Token& token) const { return sql_.substr(token.begin, token.end - token.begin); }

    Token next() {
        while (at_ < sql_.size()) {
            const char c = sql_[at_];
            if (isSpace(c)) ++at_;
            else if (opensLineComment()) skipLineComment();
            else if (c == '/' && charAt(at_ + 1) == '*') skipBlockComment();
            else if (c != ';') return nextToken();
            else {
                ++at_;
                return token(Token::Type::End, at_ - 1, at_);
            }
        }
        return token(Token::Type::End, sql_.size(), sql_.size());
    }

private:
    static Token token(Token::Type type, std::size_t begin, std::size_t end) { return Token{type, begin, end}; }
    char charAt(std::size_t at) const { return at < sql_.size() ? sql_[at] : '\0'; }
    bool hasCharAt(std::size_t at) const { return at < sql_.size(); }

    void setDoubt(const char* why) {
        if (doubt_ == nullptr || why == kUnterminated) doubt_ = why;
    }

    Token nextToken() {
        const std::size_t begin = at_;
        const char c = sql_[at_];
        if (c == '\'') return quoted(Token::Type::String, '\'', dialect_.backslashEscapes);
        if (c == '"') {
            if (dialect_.doubleQuoteIdentifiers) return quoted(Token::Type::QuotedName, '"', false);
            return quoted(Token::Type::String, '"', dialect_.backslashEscapes);
        }
        if (c == '`' && dialect_.backquoteIdentifiers) return quoted(Token::Type::QuotedName, '`', false);
        if (c == '[' && dialect_.bracketIdentifiers) return quoted(Token::Type::QuotedName, ']', false);
        if (c == '$' && dialect_.dollarQuotes && opensDollarQuote()) return dollarQuoted();
        if (c == '@' && opensVariable()) return variable();
        if (startsWord(c) || (c == '#' && !dialect_.hashComments)) return word();
        if (isDigit(c)) return number();
        if (c == ':' && charAt(at_ + 1) == '=') {
            at_ += 2;
            return token(Token::Type::Symbol, begin, at_);
        }
        return token(Token::Type::Symbol, begin, ++at_);
    }

    bool opensLineComment() const {
        const char c = sql_[at_];
        if (c == '#') return dialect_.hashComments;
        if (c != '-' || charAt(at_ + 1) != '-') return false;
        if (!dialect_.dashDashNeedsSpace) return true;
        // MariaDB: "--" before white space, a control character or the end.
        return !hasCharAt(at_ + 2) || static_cast<unsigned char>(sql_[at_ + 2]) <= 0x20;
    }

    // To the line feed, which white space then passes over.
    void skipLineComment() {
        const std::size_t lineFeed = sql_.find('\n', at_);
        const std::size_t end = lineFeed == std::string_view::npos ? sql_.size() : lineFeed;
        const std::string_view body = sql_.substr(at_, end - at_);
        // A carriage return directly before the line feed ends it the same everywhere.
        const std::size_t carriageReturn = body.find('\r');
        const bool beforeLineFeed = lineFeed != std::string_view::npos && carriageReturn + 1 == body.size();
        if (carriageReturn != std::string_view::npos && !beforeLineFeed) setDoubt(kLoneCarriageReturn);
        at_ = end;
    }

    void skipBlockComment() {
        const std::size_t close = sql_.find("*/", at_ + 2);
        if (charAt(at_ + 2) == '!' || (upperAscii(charAt(at_ + 2)) == 'M' && charAt(at_ + 3) == '!'))
            setDoubt(kExecutableComment);
        // Up to and with the '*' of the close: "/*/" opens another in a
        // server that nests, and "*/" ends this one at the same place.
        const std::size_t bodyEnd = close == std::string_view::npos ? sql_.size() : close + 1;
        if (sql_.substr(at_ + 2, bodyEnd - (at_ + 2)).find("/*") != std::string_view::npos) setDoubt(kNestedComment);
        if (close == std::string_view::npos) {
            setDoubt(kUnterminated);
            at_ = sql_.size();
        } else {
            at_ = close + 2;
        }
    }

    // From the opening character at `at_` past the closing one, which a
    // doubled one does not end, nor (with `backslash`) one after a backslash.
    Token quoted(Token::Type type, char close, bool backslash) {
        const std::size_t begin = at_++;
        while (at_ < sql_.size()) {
            const char c = sql_[at_];
            if (backslash && c == '\\') {
                at_ += 2;
            } else if (c == close) {
                if (charAt(at_ + 1) != close) return token(type, begin, ++at_);
                at_ += 2;
            } else {
                ++at_;
            }
        }
        setDoubt(kUnterminated);
        at_ = sql_.size();
        return token(type, begin, at_);
    }

    // $tag$ with a tag of letters, digits and '_', not starting with a digit
    // ($1 is a parameter), or none: $$.
    bool opensDollarQuote() const {
        std::size_t at = at_ + 1;
        if (isDigit(charAt(at))) return false;
        while (hasCharAt(at) && (startsWord(sql_[at]) || isDigit(sql_[at]))) ++at;
        return charAt(at) == '$';
    }

    Token dollarQuoted() {
        const std::size_t begin = at_;
        const std::size_t tagEnd = sql_.find('$', at_ + 1) + 1;
        const std::string_view tag = sql_.substr(begin, tagEnd - begin);
        if (tag.size() > kLongestDollarTag) {
            setDoubt(kLongDollarTag);
            at_ = tagEnd;
            return token(Token::Type::Symbol, begin, at_);
        }
        const std::size_t close = sql_.find(tag, tagEnd);
        if (close == std::string_view::npos) {
            setDoubt(kUnterminated);
            at_ = sql_.size();
        } else {
            at_ = close + tag.size();
        }
        return token(Token::Type::String, begin, at_);
    }

    // @name, @@name, @'name': a variable of MariaDB or SQL Server; '@'
    // before anything else is PostgreSQL's operator.
    bool opensVariable() const {
        const char c = charAt(at_ + 1);
        return continuesWord(c) || c == '@' || c == '\'' || c == '"' || c == '`';
    }

    Token variable() {
        const std::size_t begin = at_++;
        if (charAt(at_) == '@') ++at_;
        while (hasCharAt(at_) && continuesWord(sql_[at_])) ++at_;
        return token(Token::Type::Variable, begin, at_);
    }

    bool continuesName(char c) const { return continuesWord(c) || (c == '#' && !dialect_.hashComments); }

    Token word() {
        const std::size_t begin = at_++;
        while (hasCharAt(at_) && continuesName(sql_[at_])) ++at_;
        // PostgreSQL's E'...' takes backslash escapes whatever the setting.
        if (dialect_.escapeStrings && at_ - begin == 1 && upperAscii(sql_[begin]) == 'E' && charAt(at_) == '\'') {
            Token literal = quoted(Token::Type::String, '\'', true);
            literal.begin = begin;
            return literal;
        }
        return token(Token::Type::Word, begin, at_);
    }

    // Digits, a fraction, an exponent with its sign, 0x1F: what follows a
    // digit up to the next character that cannot be part of a number ('$'
    // cannot: PostgreSQL reads 1$a$ as a number and a dollar quote).
    Token number() {
        const std::size_t begin = at_;
        while (hasCharAt(at_)) {
            const char c = sql_[at_];
            const bool exponentSign = (c == '+' || c == '-') && upperAscii(sql_[at_ - 1]) == 'E' && isDigit(charAt(at_ + 1));
            if (!startsWord(c) && !isDigit(c) && c != '.' && !exponentSign) break;
            ++at_;
        }
        return token(Token::Type::Number, begin, at_);
    }

    std::string_view sql_;
    const SqlDialect& dialect_;
    std::size_t at_ = 0;
    const char* doubt_ = nullptr;
};

// The tokens of one statement, read one at a time with one of look-ahead.
class StatementReader {
public:
    explicit StatementReader(Lexer& lexer) : lexer_(lexer), ahead_(lexer.next()) {}

    const Token& peek() const { return ahead_; }
    bool atEnd() const { return ahead_.type == Token::Type::End; }
    // The next token; at the statement's end, End again and again.
    Token take() {
        const Token taken = ahead_;
        if (!atEnd()) {
            lastEnd_ = taken.end;
            ahead_ = lexer_.next();
        }
        return taken;
    }
    void skipRest() {
        while (!atEnd()) take();
    }
    // The text from `begin` to the end of the last token taken, verbatim:
    // any comment after that token is left out (at least one token from
    // `begin` on must have been taken).
    std::string verbatimFrom(std::size_t begin) const {
        return std::string(lexer_.text(Token{Token::Type::Word, begin, lastEnd_}));
    }
    std::string_view text(const Token& token) const { return lexer_.text(token); }

    bool isWord(const Token& token, std::string_view upper) const {
        return token.type == Token::Type::Word && sameWord(text(token), upper);
    }
    bool isSymbol(const Token& token, std::string_view symbol) const {
        return token.type == Token::Type::Symbol && text(token) == symbol;
    }
    bool peekWord(std::string_view upper) const { return isWord(ahead_, upper); }
    bool peekSymbol(std::string_view symbol) const { return isSymbol(ahead_, symbol); }

private:
    Lexer& lexer_;
    Token ahead_;
    std::size_t lastEnd_ = 0;
};

ClassifiedStatement query() {
    ClassifiedStatement statement;
    statement.kind = Kind::Query;
    return statement;
}

ClassifiedStatement unfollowed(std::string reason) {
    ClassifiedStatement statement;
    statement.reason = std::move(reason);
    return statement;
}

ClassifiedStatement unknown(const StatementReader& reader, const Token& token) {
    return unfollowed("a statement it does not know (" + shown(reader.text(token)) + ")");
}

// Whether `token` is a word that begins a statement that changes data or
// the schema, wherever it stands.
bool isChangingStatementWord(const StatementReader& reader, const Token& token) {
    for (std::string_view word : {"UPDATE", "INSERT", "DELETE", "MERGE", "EXEC", "EXECUTE", "TRUNCATE", "CREATE", "DROP",
                                  "ALTER", "GRANT", "REVOKE"})
        if (reader.isWord(token, word)) return true;
    return false;
}

// Whether `token` (taken, after `previous`) begins a statement that changes data
// or the schema. SQL Server needs no semicolon between statements, so such
// a word inside a query or an UPDATE's condition may well be the next
// statement; PostgreSQL's CTEs may change data themselves. UPDATE after
// FOR (or FOR NO KEY) is a locking read's, INSERT( MariaDB's function.
bool startsStatement(const StatementReader& reader, const Token& token, const Token& previous) {
    if (reader.isWord(token, "UPDATE")) return !reader.isWord(previous, "FOR") && !reader.isWord(previous, "KEY");
    if (reader.isWord(token, "INSERT")) return !reader.peekSymbol("(");
    return isChangingStatementWord(reader, token);
}

// SELECT, WITH ... SELECT, VALUES: a query, unless it goes on into a
// statement that changes data ("a WITH ... UPDATE"), or is a SELECT ...
// INTO, which makes a table (SQL Server, PostgreSQL) or writes a file or
// variables (MariaDB).
ClassifiedStatement readQuery(StatementReader& reader) {
    const std::string lead = shown(reader.text(reader.peek()));
    Token previous;
    while (!reader.atEnd()) {
        const Token token = reader.take();
        if (reader.isWord(token, "INTO")) return unfollowed("a SELECT ... INTO");
        if (startsStatement(reader, token, previous)) return unfollowed(withArticle(lead) + " ... " + shown(reader.text(token)));
        previous = token;
    }
    return query();
}

// EXPLAIN ANALYZE runs the statement it explains.
ClassifiedStatement readExplain(StatementReader& reader) {
    while (!reader.atEnd())
        if (reader.isWord(reader.take(), "ANALYZE")) return unfollowed("an EXPLAIN ANALYZE, which runs its statement");
    return query();
}

ClassifiedStatement readInsert(StatementReader& reader) {
    while (!reader.atEnd()) {
        const Token token = reader.take();
        if (reader.isWord(token, "DUPLICATE")) return unfollowed("an INSERT ... ON DUPLICATE KEY UPDATE");
        if (reader.isWord(token, "CONFLICT")) return unfollowed("an INSERT ... ON CONFLICT");
    }
    return unfollowed("an INSERT");
}

// Functions whose value changes from one statement to the next: in a
// condition, the locking read before an UPDATE would pick other rows than
// the UPDATE. `alone`: the name is a call without parentheses as well.
struct ChangingFunction {
    std::string_view name;
    bool alone;
};

const ChangingFunction* changingFunction(std::string_view word) {
    static const ChangingFunction kFunctions[] = {
        {"BENCHMARK", false},         {"CHANGES", false},           {"CLOCK_TIMESTAMP", false},
        {"CONNECTION_ID", false},     {"CRYPT_GEN_RANDOM", false},  {"CURDATE", false},
        {"CURRENT_DATE", true},       {"CURRENT_TIME", true},       {"CURRENT_TIMESTAMP", true},
        {"CURTIME", false},           {"FOUND_ROWS", false},        {"GEN_RANDOM_UUID", false},
        {"GETDATE", false},           {"GETUTCDATE", false},        {"GET_LOCK", false},
        {"LASTVAL", false},           {"LAST_INSERT_ID", false},    {"LAST_INSERT_ROWID", false},
        {"LOCALTIME", true},          {"LOCALTIMESTAMP", true},     {"NEWID", false},
        {"NEWSEQUENTIALID", false},   {"NEXTVAL", false},           {"NOW", false},
        {"PG_SLEEP", false},          {"RAND", false},              {"RANDOM", false},
        {"RANDOMBLOB", false},        {"RANDOM_BYTES", false},      {"ROW_COUNT", false},
        {"SETVAL", false},            {"SLEEP", false},             {"STATEMENT_TIMESTAMP", false},
        {"SYSDATE", false},           {"SYSDATETIME", false},       {"SYSDATETIMEOFFSET", false},
        {"SYSUTCDATETIME", false},    {"SYS_GUID", false},          {"TIMEOFDAY", false},
        {"TOTAL_CHANGES", false},     {"TRANSACTION_TIMESTAMP", false}, {"TXID_CURRENT", false},
        {"UNIX_TIMESTAMP", false},    {"UTC_DATE", true},           {"UTC_TIME", true},
        {"UTC_TIMESTAMP", true},      {"UUID", false},              {"UUID_GENERATE_V1", false},
        {"UUID_GENERATE_V4", false},  {"UUID_SHORT", false},
    };
    constexpr std::size_t kLongestName = 24;
    if (word.size() > kLongestName) return nullptr;
    const std::string upper = upperCased(word);
    for (const ChangingFunction& function : kFunctions)
        if (function.name == upper) return &function;
    return nullptr;
}

// 'now', 'today' ...: PostgreSQL's and SQLite's readings of the clock.
bool isClockLiteral(std::string_view literal) {
    constexpr std::size_t kLongest = 16;
    const std::size_t open = literal.find_first_of("'\"");
    if (literal.size() > kLongest || open == std::string_view::npos || literal.size() < open + 2) return false;
    std::string_view body = literal.substr(open + 1, literal.size() - open - 2);
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    const std::string upper = upperCased(body);
    return upper == "NOW" || upper == "TODAY" || upper == "TOMORROW" || upper == "YESTERDAY";
}

// The tokens of a SET value or of the condition, one at a time: their
// parentheses' depth, and what the record cannot follow in them.
class ExpressionScan {
public:
    ExpressionScan(StatementReader& reader, bool condition) : reader_(reader), condition_(condition) {}

    int depth() const { return depth_; }
    const Token& last() const { return last_; }

    // Whether `token` (not yet taken) ends the expression at depth 0: a
    // clause of the UPDATE after it (IS DISTINCT FROM is an operator).
    bool endsAtTopLevel(const Token& token) const {
        if (depth_ != 0) return false;
        if (reader_.isSymbol(token, ",")) return !condition_;
        for (std::string_view clause : {"WHERE", "ORDER", "LIMIT", "RETURNING", "OUTPUT", "OPTION"})
            if (reader_.isWord(token, clause)) return true;
        return reader_.isWord(token, "FROM") && !reader_.isWord(last_, "DISTINCT");
    }

    // Takes the next token; returns why the record cannot follow it, or "".
    std::string take() {
        const Token previous = last_;
        const Token token = reader_.take();
        last_ = token;
        if (reader_.isSymbol(token, "(")) {
            ++depth_;
            for (std::string_view query : {"SELECT", "WITH", "TABLE"})
                if (reader_.peekWord(query)) return kSubquery;
        } else if (reader_.isSymbol(token, ")")) {
            if (depth_ == 0) return kUnbalanced;
            --depth_;
        } else if (reader_.isSymbol(token, ":=")) {
            return kAssignsVariable;
        } else if (reader_.isWord(token, "SELECT")) {
            return kSubquery;
        } else if (startsStatement(reader_, token, previous)) {
            return "an UPDATE that runs into another statement (" + shown(reader_.text(token)) + ")";
        }
        return condition_ ? inCondition(token) : std::string();
    }

private:
    std::string inCondition(const Token& token) const {
        const std::string_view text = reader_.text(token);
        if (token.type == Token::Type::Variable) return "an UPDATE whose condition reads a variable (" + shown(text, false) + ")";
        if (token.type == Token::Type::String && isClockLiteral(text))
            return "an UPDATE whose condition reads the clock (" + std::string(text) + ")";
        if (token.type != Token::Type::Word) return {};
        if (sameWord(text, "CURRENT") && reader_.peekWord("OF")) return "an UPDATE WHERE CURRENT OF a cursor";
        if (sameWord(text, "NEXT") && reader_.peekWord("VALUE")) return "an UPDATE whose condition calls NEXT VALUE FOR";
        if (const ChangingFunction* function = changingFunction(text); function && (function->alone || reader_.peekSymbol("(")))
            return "an UPDATE whose condition calls " + std::string(function->name);
        return {};
    }

    StatementReader& reader_;
    bool condition_;
    int depth_ = 0;
    Token last_;
};

// Takes apart UPDATE <table> [[AS] alias] SET <column> = <value>, ...
// [WHERE <condition>], refusing every other shape.
class UpdateReader {
public:
    explicit UpdateReader(StatementReader& reader) : reader_(reader) { statement_.kind = Kind::Update; }

    ClassifiedStatement read() {
        reader_.take();  // UPDATE
        std::string why = readModifiers();
        if (why.empty()) why = readTarget();
        if (why.empty()) why = readAssignments();
        if (why.empty()) why = readCondition();
        return why.empty() ? std::move(statement_) : unfollowed(std::move(why));
    }

private:
    // LOW_PRIORITY (MariaDB) only waits for other readers of a table that
    // locks whole tables; every other modifier changes which rows change.
    std::string readModifiers() {
        while (reader_.peekWord("LOW_PRIORITY")) reader_.take();
        if (reader_.peekWord("IGNORE")) return "an UPDATE IGNORE";
        if (reader_.peekWord("TOP")) return "an UPDATE with TOP";
        if (reader_.peekWord("ONLY")) return "an UPDATE ONLY";
        if (reader_.peekWord("OR")) {
            reader_.take();
            return "an UPDATE OR " + shown(reader_.text(reader_.peek()));
        }
        return {};
    }

    // NAME[.NAME ...], each unquoted; false if a part is missing or empty,
    // or a word no server takes unquoted for a name (UPDATE UPDATE SET ...):
    // a read built of it would be taken for another statement.
    bool readName(std::vector<std::string>& parts) {
        for (;;) {
            const Token token = reader_.peek();
            if (token.type == Token::Type::Word) parts.emplace_back(reader_.text(token));
            else if (token.type == Token::Type::QuotedName) parts.push_back(unquoted(reader_.text(token)));
            else return false;
            reader_.take();
            if (parts.back().empty() || isChangingStatementWord(reader_, token)) return false;
            if (!reader_.peekSymbol(".")) return true;
            reader_.take();
        }
    }

    static std::string unquoted(std::string_view quotedName) {
        const char close = quotedName.front() == '[' ? ']' : quotedName.front();
        if (quotedName.size() < 2 || quotedName.back() != close) return {};
        std::string name;
        const std::string_view body = quotedName.substr(1, quotedName.size() - 2);
        for (std::size_t i = 0; i < body.size(); ++i) {
            name += body[i];
            if (body[i] == close) ++i;  // the doubled one stands for one
        }
        return name;
    }

    bool isAlias(const Token& token) const {
        if (token.type == Token::Type::QuotedName) return true;
        if (token.type != Token::Type::Word || isChangingStatementWord(reader_, token)) return false;
        for (std::string_view keyword : {"SET", "JOIN", "INNER", "LEFT", "RIGHT", "CROSS", "FULL", "NATURAL", "OUTER",
                                         "STRAIGHT_JOIN", "WITH", "USE", "FORCE", "IGNORE", "PARTITION", "INDEXED", "NOT",
                                         "FROM", "WHERE", "INTO"})
            if (reader_.isWord(token, keyword)) return false;
        return true;
    }

    std::string readTarget() {
        const std::size_t begin = reader_.peek().begin;
        // At most database.schema.table (SQL Server); a fourth part names another server.
        if (!readName(statement_.table) || statement_.table.size() > 3) return kNotOneTable;
        if (reader_.peekWord("AS")) {
            reader_.take();
            if (!isAlias(reader_.peek())) return kNotOneTable;
            reader_.take();
        } else if (isAlias(reader_.peek())) {
            reader_.take();
        }
        statement_.target = reader_.verbatimFrom(begin);
        const Token& next = reader_.peek();
        if (reader_.isWord(next, "SET")) return {};
        if (reader_.isSymbol(next, ",")) return "an UPDATE of several tables";
        for (std::string_view join : {"JOIN", "INNER", "LEFT", "RIGHT", "CROSS", "FULL", "NATURAL", "STRAIGHT_JOIN"})
            if (reader_.isWord(next, join)) return "an UPDATE with JOIN";
        if (next.type == Token::Type::Word) return "an UPDATE with " + shown(reader_.text(next)) + " after its table";
        return kNotOneTable;
    }

    std::string readAssignments() {
        reader_.take();  // SET
        for (;;) {
            if (std::string why = readAssignment(); !why.empty()) return why;
            if (!reader_.peekSymbol(",")) return {};
            reader_.take();
        }
    }

    // <column> = <value>, or SQL Server's compound <column> += <value>.
    std::string readAssignment() {
        if (reader_.peek().type == Token::Type::Variable) return kAssignsVariable;
        if (reader_.peekSymbol("(")) return "an UPDATE that assigns a row of columns";
        std::vector<std::string> column;
        if (!readName(column)) return kUnreadableSet;
        const Token operation = reader_.take();
        if (!reader_.isSymbol(operation, "=")) {
            const bool compound = operation.type == Token::Type::Symbol &&
                                  std::string_view("+-*/%&^|").find(reader_.text(operation)) != std::string_view::npos &&
                                  reader_.peekSymbol("=") && reader_.peek().begin == operation.end;
            if (!compound) return kUnreadableSet;
            reader_.take();
        }
        statement_.assigned.push_back(std::move(column.back()));
        return readExpression(false);
    }

    // A SET value or the condition: to the next clause (or, for a value,
    // the next comma) at depth 0, or the statement's end.
    std::string readExpression(bool condition) {
        ExpressionScan scan(reader_, condition);
        bool empty = true;
        while (!reader_.atEnd() && !scan.endsAtTopLevel(reader_.peek())) {
            if (std::string why = scan.take(); !why.empty()) return why;
            empty = false;
        }
        if (scan.depth() != 0) return kUnbalanced;
        if (empty) return condition ? "an UPDATE whose WHERE is empty" : kUnreadableSet;
        // "- -" ending it would make whatever the capture adds a comment on MariaDB.
        if (condition && reader_.isSymbol(scan.last(), "-")) return "an UPDATE whose condition ends in an operator";
        return {};
    }

    std::string readCondition() {
        if (reader_.atEnd()) return {};
        const Token clause = reader_.take();
        if (!reader_.isWord(clause, "WHERE")) {
            if (reader_.isWord(clause, "ORDER")) return "an UPDATE with ORDER BY";
            if (clause.type == Token::Type::Word) return "an UPDATE with " + shown(reader_.text(clause));
            return kUnreadableSet;
        }
        const std::size_t begin = reader_.peek().begin;
        if (std::string why = readExpression(true); !why.empty()) return why;
        if (!reader_.atEnd()) {
            const Token& clauseAfter = reader_.peek();
            if (reader_.isWord(clauseAfter, "ORDER")) return "an UPDATE with ORDER BY";
            return "an UPDATE with " + shown(reader_.text(clauseAfter));
        }
        statement_.condition = reader_.verbatimFrom(begin);
        return {};
    }

    StatementReader& reader_;
    ClassifiedStatement statement_;
};

// What the first word says, for the statements the record never follows.
ClassifiedStatement refusedByWord(const StatementReader& reader, const Token& first) {
    static const std::pair<std::string_view, std::string_view> kRefused[] = {
        {"DELETE", "a DELETE"},
        {"REPLACE", "a REPLACE"},
        {"MERGE", "a MERGE"},
        {"UPSERT", "an UPSERT"},
        {"TRUNCATE", "a TRUNCATE"},
        {"CALL", "a CALL (a procedure may change anything)"},
        {"EXEC", "an EXEC (a procedure may change anything)"},
        {"EXECUTE", "an EXECUTE (a procedure may change anything)"},
    };
    for (const auto& [word, reason] : kRefused)
        if (reader.isWord(first, word)) return unfollowed(std::string(reason));
    for (std::string_view word : {"CREATE", "ALTER", "DROP", "RENAME", "GRANT", "REVOKE", "COMMENT"})
        if (reader.isWord(first, word)) return unfollowed("a schema change (" + std::string(word) + ")");
    return unknown(reader, first);
}

ClassifiedStatement classifyOne(StatementReader& reader) {
    bool parenthesised = false;
    while (reader.peekSymbol("(")) {
        reader.take();
        parenthesised = true;
    }
    const Token first = reader.peek();
    for (std::string_view lead : {"SELECT", "WITH", "VALUES"})
        if (reader.isWord(first, lead)) return readQuery(reader);
    if (parenthesised || first.type != Token::Type::Word) return unknown(reader, first);
    if (reader.isWord(first, "SHOW")) return query();
    for (std::string_view explain : {"EXPLAIN", "DESCRIBE", "DESC"})
        if (reader.isWord(first, explain)) return readExplain(reader);
    if (reader.isWord(first, "UPDATE")) return UpdateReader(reader).read();
    if (reader.isWord(first, "INSERT")) return readInsert(reader);
    return refusedByWord(reader, first);
}

}  // namespace

std::vector<ClassifiedStatement> classifyStatements(std::string_view sql, const SqlDialect& dialect) {
    std::vector<ClassifiedStatement> statements;
    Lexer lexer(sql, dialect);
    while (!lexer.finished()) {
        lexer.beginStatement();
        StatementReader reader(lexer);
        if (reader.atEnd() && lexer.doubt() == nullptr) continue;
        // A statement of comments alone is here only for its doubt.
        ClassifiedStatement statement = reader.atEnd() ? ClassifiedStatement{} : classifyOne(reader);
        reader.skipRest();
        if (lexer.doubt() != nullptr) statement = unfollowed(lexer.doubt());
        statements.push_back(std::move(statement));
    }
    return statements;
}

}  // namespace dataaccess::detail::odbc
