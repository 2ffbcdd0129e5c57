/*
 * Turns a recorded set of ODBC row updates into a line-based text and back, and into the ChangeSet
 * shown to callers. encodeRecord writes the origin line, the table count, then each table's line,
 * its column lines and its row lines. decodeRecord reads the same lines in that order through
 * Lines, which hands out one Line per newline, and Line, which hands out words. Each table's
 * columns are checked before its rows are read, so every row is checked against a known key and
 * column list. Every fault throws ChangesetError naming the line.
 */
#include "OdbcRecord.h"

#include "editdb/dataaccess/ChangesetError.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

// The payload, one record a text of lines, each ended by a newline, their
// words parted by one space:
//
//   odbc-rows 1
//   origin =<server name> =<server version> =<database> =<time zone>
//   tables <count>
//   table <name part count> =<part>... columns <count> rows <count>
//   column =<name> <SQL type> =<type name> <size> <digits> <nullable 0|1> <key position> <generated 0|1>
//   row <key value count> <key value>... changes <count> (<column number> <before> <after>)...
//
// a table's columns following its line, then its rows. A text is "=" and
// its bytes, each space, control byte, DEL and "%" written as %XX (hex), so
// that any byte survives, a NUL and a newline among them; a value is such a
// text, or "-" for NULL. Column numbers count from 1.

namespace dataaccess::detail::odbc {

namespace {

// The first word of the first line; decodeRecord also tests the raw payload for it before reading
// any line.
constexpr std::string_view kMagic = "odbc-rows";
constexpr std::string_view kVersion = "1";

// ---------------------------------------------------------------- writing

void appendEscaped(std::string& out, std::string_view text) {
    // Uppercase hex digits; hexDigit accepts either case when reading back.
    static const char kDigits[] = "0123456789ABCDEF";
    out += '=';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Space parts words, newline ends lines and '%' starts an escape, so these must never
        // appear bare; bytes from 0x80 up pass as they are, keeping UTF-8 text readable. Example:
        // "a b%" becomes "=a%20b%25", and the empty text becomes "=".
        if (byte <= 0x20 || byte == 0x7F || byte == '%') {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// Since every text begins with '=', NULL ("-") and the empty string ("=") never collide.
void appendValue(std::string& out, const RecordValue& value) {
    if (value.isNull) out += '-';
    else appendEscaped(out, value.text);
}

template <typename Number>
void appendNumber(std::string& out, Number number) {
    // The leading space makes each number its own word after whatever precedes it.
    out += ' ';
    out += std::to_string(number);
}

// Fields go in the order readColumn reads them.
void appendColumn(std::string& out, const ColumnInfo& column) {
    out += "column ";
    appendEscaped(out, column.name);
    appendNumber(out, column.dataType);
    out += ' ';
    appendEscaped(out, column.typeName);
    appendNumber(out, column.columnSize);
    appendNumber(out, column.decimalDigits);
    appendNumber(out, column.nullable ? 1 : 0);
    appendNumber(out, column.keyPosition);
    appendNumber(out, column.generated ? 1 : 0);
    out += '\n';
}

void appendRow(std::string& out, const RowChange& row) {
    out += "row";
    // The key count comes first so the reader knows how many values follow before "changes".
    appendNumber(out, row.key.size());
    for (const RecordValue& value : row.key) {
        out += ' ';
        appendValue(out, value);
    }
    out += " changes";
    appendNumber(out, row.columns.size());
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        // Indices are 0-based in memory and 1-based in the text; readRow subtracts 1. The at()
        // calls throw std::out_of_range if before or after is shorter than columns.
        appendNumber(out, row.columns[i] + 1);
        out += ' ';
        appendValue(out, row.before.at(i));
        out += ' ';
        appendValue(out, row.after.at(i));
    }
    out += '\n';
}

// ---------------------------------------------------------------- reading

// A name from the payload as a message shows it: its first 60 bytes, cut
// where a character begins.
std::string named(std::string_view name) {
    // Example: a 70-byte name gives its first 60 bytes and "..."; if byte 60 is a UTF-8
    // continuation byte, the cut moves back so no character is split.
    if (name.size() <= 60) return std::string(name);
    std::size_t end = 60;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end)) + "...";
}

// The message as fit for output: control bytes of a damaged text as %XX.
std::string printable(const std::string& message) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        // Unlike appendEscaped, spaces and '%' stay as they are: this text is only for display.
        if (byte < 0x20 || byte == 0x7F) {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The words of one line, read in order; every fault names the line.
class Line {
public:
    // The Line views the payload's bytes, so the payload must outlive it.
    Line(std::string_view text, std::size_t number) : text_(text), number_(number) {}

    // Every message passes through printable, since names quoted in it may have decoded to control
    // bytes.
    [[noreturn]] void fail(const std::string& what) const {
        throw ChangesetError(printable("the ODBC record is damaged: line " + std::to_string(number_) + ": " + what));
    }

    // A separator still owed counts as unread: a line ending in a space leaves pendingSpace_ set,
    // so finish fails.
    bool atEnd() const noexcept { return at_ >= text_.size() && !pendingSpace_; }

    // Exactly one space parts two words. In "a  b", after "a" one space is taken, at_ then rests
    // on the second space, end equals at_, and the call fails.
    std::string_view word() {
        if (pendingSpace_) {
            if (at_ >= text_.size() || text_[at_] != ' ') fail("words must be parted by one space");
            ++at_;
        }
        if (at_ >= text_.size()) fail("it ends too soon");
        const std::size_t space = text_.find(' ', at_);
        const std::size_t end = space == std::string_view::npos ? text_.size() : space;
        if (end == at_) fail("words must be parted by one space");
        const std::string_view found = text_.substr(at_, end - at_);
        at_ = end;
        pendingSpace_ = at_ < text_.size();
        return found;
    }

    void expect(std::string_view keyword) {
        const std::string_view found = word();
        if (found != keyword) fail("\"" + std::string(keyword) + "\" expected, not \"" + named(found) + "\"");
    }

    void finish() const {
        if (!atEnd()) fail("it goes on past its end");
    }

    // A count or size: decimal digits, nothing past `most`.
    std::uint64_t count(const char* what, std::uint64_t most = std::numeric_limits<std::uint64_t>::max()) {
        const std::string_view text = word();
        std::uint64_t value = 0;
        if (text.empty()) fail(std::string(what) + " is not a number");
        for (char c : text) {
            if (c < '0' || c > '9') fail(std::string(what) + " is not a number");
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, so value * 10 + digit never wraps. Example:
            // "18446744073709551616" fails as too large.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                fail(std::string(what) + " is too large");
            value = value * 10 + digit;
        }
        // Callers pass their target type's maximum, so the casts in readColumn never truncate.
        if (value > most) fail(std::string(what) + " " + std::to_string(value) + " is out of range");
        return value;
    }

    SQLSMALLINT smallint(const char* what) {
        const std::string_view text = word();
        const bool negative = !text.empty() && text[0] == '-';
        const std::string_view digits = negative ? text.substr(1) : text;
        // At most five digits keeps the long from overflowing before the range test. Example:
        // "40000" parses, then fails the range; "-" alone fails here.
        if (digits.empty() || digits.size() > 5) fail(std::string(what) + " is not a small integer");
        long value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') fail(std::string(what) + " is not a small integer");
            value = value * 10 + (c - '0');
        }
        if (negative) value = -value;
        if (value < std::numeric_limits<SQLSMALLINT>::min() || value > std::numeric_limits<SQLSMALLINT>::max())
            fail(std::string(what) + " is out of range");
        return static_cast<SQLSMALLINT>(value);
    }

    bool flag(const char* what) {
        const std::string_view text = word();
        // Only the exact words "0" and "1"; "01" or "true" fail.
        if (text != "0" && text != "1") fail(std::string(what) + " must be 0 or 1");
        return text == "1";
    }

    std::string text(const char* what) {
        const std::string_view escaped = word();
        if (escaped.empty() || escaped[0] != '=') fail(std::string(what) + " is not a text (=...)");
        return unescaped(escaped.substr(1), what);
    }

    RecordValue value(const char* what) {
        const std::string_view escaped = word();
        // "-" yields a default-built RecordValue, the NULL case.
        if (escaped == "-") return RecordValue{};
        if (escaped.empty() || escaped[0] != '=') fail(std::string(what) + " is neither a text (=...) nor NULL (-)");
        return RecordValue{false, unescaped(escaped.substr(1), what)};
    }

private:
    // Returns -1 for any non-hex character, which unescaped reports.
    static int hexDigit(char c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    std::string unescaped(std::string_view escaped, const char* what) const {
        std::string out;
        out.reserve(escaped.size());
        for (std::size_t i = 0; i < escaped.size(); ++i) {
            if (escaped[i] != '%') {
                out += escaped[i];
                continue;
            }
            // Two characters must follow '%'. Example: "%4" at the end fails as a cut escape.
            if (i + 2 >= escaped.size()) fail(std::string(what) + " has a cut %XX escape");
            const int first = hexDigit(escaped[i + 1]);
            const int second = hexDigit(escaped[i + 2]);
            if (first < 0 || second < 0) fail(std::string(what) + " has a %XX escape that is not hex");
            // The high digit is shifted into the top four bits; "%0A" gives byte 10.
            out += static_cast<char>(first << 4 | second);
            i += 2;
        }
        return out;
    }

    // Views one line's text, newline excluded.
    std::string_view text_;
    // The 1-based line number from Lines, used only in messages.
    std::size_t number_;
    // The index of the next unread character.
    std::size_t at_ = 0;
    // Set after a word that was followed by more text, so the next word must first consume exactly
    // one space.
    bool pendingSpace_ = false;
};

// The payload's lines in order, each ended by a newline.
class Lines {
public:
    explicit Lines(std::string_view payload) : payload_(payload) {}

    Line next() {
        // Counted before the test, so a missing line is reported by its own number.
        ++number_;
        if (at_ >= payload_.size())
            throw ChangesetError("the ODBC record is cut short: line " + std::to_string(number_) + " is missing");
        const std::size_t end = payload_.find('\n', at_);
        // The last line must end with a newline too; text after the final newline is a cut line.
        if (end == std::string_view::npos)
            throw ChangesetError("the ODBC record is cut short: line " + std::to_string(number_) +
                                 " has no end of line");
        const std::string_view text = payload_.substr(at_, end - at_);
        at_ = end + 1;
        return Line(text, number_);
    }

    // Called once all tables are read: any byte left over fails, reported as the next line's
    // number.
    void finish() const {
        if (at_ != payload_.size())
            throw ChangesetError("the ODBC record is damaged: something follows its last table, at line " +
                                 std::to_string(number_ + 1));
    }

private:
    std::string_view payload_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

// Used for messages and for RecordedTable names, parts joined by '.'.
std::string joinedName(const std::vector<std::string>& parts) {
    std::string name;
    for (const std::string& part : parts) {
        if (!name.empty()) name += '.';
        name += part;
    }
    return name;
}

// The key columns' indices, in key order.
std::vector<std::size_t> keyColumns(const TableInfo& table) {
    // Pairs of (key position, column index); sorting orders them by position.
    std::vector<std::pair<unsigned, std::size_t>> keyed;
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].keyPosition != 0) keyed.emplace_back(table.columns[i].keyPosition, i);
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> key;
    for (const auto& [position, index] : keyed) key.push_back(index);
    return key;
}

// A fault that formFault finds in the value fails the line, naming the column and its type name.
void checkValue(Line& line, const RecordValue& value, const ColumnInfo& column, const char* role) {
    if (const std::optional<std::string> fault = formFault(value, column))
        line.fail(std::string(role) + " of column " + named(column.name) + " (" + named(column.typeName) + ") " +
                  *fault);
}

// Taken by value: each line keeps its own read position.
ColumnInfo readColumn(Line line) {
    line.expect("column");
    ColumnInfo column;
    column.name = line.text("the column's name");
    column.dataType = line.smallint("the column's SQL type");
    column.typeName = line.text("the column's type name");
    column.columnSize = static_cast<SQLULEN>(line.count("the column's size", std::numeric_limits<SQLULEN>::max()));
    column.decimalDigits = line.smallint("the column's digits");
    column.nullable = line.flag("the column's nullable");
    column.keyPosition =
        static_cast<unsigned>(line.count("the column's key position", std::numeric_limits<unsigned>::max()));
    column.generated = line.flag("the column's generated");
    line.finish();
    return column;
}

// The columns of a table, their names distinct, their key positions 1 to
// N each once.
void checkColumns(Line& tableLine, const TableInfo& table) {
    const std::string name = named(joinedName(table.name));
    // Indexed by key position 1 to size; slot 0 is never used.
    std::vector<bool> positions(table.columns.size() + 1, false);
    std::set<std::string_view> names;
    std::size_t keyed = 0;
    for (const ColumnInfo& column : table.columns) {
        // Views into column names are valid because table is not changed during the loop.
        if (!names.insert(column.name).second)
            tableLine.fail("table " + name + " names column " + named(column.name) + " twice");
        if (column.keyPosition == 0) continue;
        if (column.keyPosition > table.columns.size())
            tableLine.fail("table " + name + ": the key position " + std::to_string(column.keyPosition) +
                           " of column " + named(column.name) + " is past its " + std::to_string(table.columns.size()) +
                           " columns");
        if (positions[column.keyPosition])
            tableLine.fail("table " + name + ": two columns hold key position " + std::to_string(column.keyPosition));
        positions[column.keyPosition] = true;
        ++keyed;
    }
    if (keyed == 0) tableLine.fail("table " + name + " has no key");
    // Positions must be 1 to keyed with none missing. Example: three columns with positions 1 and
    // 3 give keyed 2, and position 2 is missing, so the table fails.
    for (std::size_t position = 1; position <= keyed; ++position)
        if (!positions[position])
            tableLine.fail("table " + name + ": its key lacks position " + std::to_string(position));
}

RowChange readRow(Line line, const TableInfo& table, const std::vector<std::size_t>& key) {
    line.expect("row");
    RowChange row;
    // A row must give one value for each key column, in key order.
    const std::uint64_t keyValues = line.count("the row's key value count");
    if (keyValues != key.size())
        line.fail("the row has " + std::to_string(keyValues) + " key values, but the key of table " +
                  named(joinedName(table.name)) + " has " + std::to_string(key.size()) + " columns");
    for (std::size_t i = 0; i < key.size(); ++i) {
        row.key.push_back(line.value("a key value"));
        // A key value may never be NULL, since it identifies the row.
        if (row.key.back().isNull) line.fail("a key value is NULL");
        checkValue(line, row.key.back(), table.columns[key[i]], "the key value");
    }
    line.expect("changes");
    // Capped at the column count, as each column changes at most once per row.
    const std::uint64_t changes = line.count("the row's change count", table.columns.size());
    if (changes == 0) line.fail("the row changes no column");
    // Each change takes words of the line: a set, not a vector the size of
    // the table's columns, keeps a row's cost within its line's length.
    std::set<std::size_t> seen;
    for (std::uint64_t i = 0; i < changes; ++i) {
        const std::uint64_t number = line.count("a column number");
        if (number == 0 || number > table.columns.size())
            line.fail("column number " + std::to_string(number) + " is out of range: table " +
                      named(joinedName(table.name)) + " has " + std::to_string(table.columns.size()) + " columns");
        // number is already between 1 and the column count, so the index is valid.
        const std::size_t index = static_cast<std::size_t>(number - 1);
        const ColumnInfo& column = table.columns[index];
        if (!seen.insert(index).second) line.fail("column " + named(column.name) + " changes twice in one row");
        // Key columns never change, which keeps the key valid after inverted swaps before and
        // after.
        if (column.keyPosition != 0) line.fail("the row changes its key column " + named(column.name));
        row.columns.push_back(index);
        row.before.push_back(line.value("a value before"));
        checkValue(line, row.before.back(), column, "the value before");
        row.after.push_back(line.value("a value after"));
        checkValue(line, row.after.back(), column, "the value after");
    }
    line.finish();
    return row;
}

TableChanges readTable(Lines& lines) {
    Line line = lines.next();
    line.expect("table");
    TableChanges changes;
    const std::uint64_t parts = line.count("the table's name part count");
    // A table needs at least one name part.
    if (parts == 0) line.fail("the table has no name");
    for (std::uint64_t i = 0; i < parts; ++i) changes.table.name.push_back(line.text("a part of the table's name"));
    line.expect("columns");
    const std::uint64_t columns = line.count("the table's column count");
    line.expect("rows");
    const std::uint64_t rows = line.count("the table's row count");
    line.finish();
    // Checked after finish; the line is still used for its number in the message.
    if (columns == 0) line.fail("table " + named(joinedName(changes.table.name)) + " has no columns");
    // Each count is met line by line, never allocated ahead: a count too
    // large for the text ends as a line missing.
    for (std::uint64_t i = 0; i < columns; ++i) changes.table.columns.push_back(readColumn(lines.next()));
    // Must run before keyColumns and the rows: it ensures key positions 1 to N, so key holds one
    // index for each position.
    checkColumns(line, changes.table);
    const std::vector<std::size_t> key = keyColumns(changes.table);
    for (std::uint64_t i = 0; i < rows; ++i) changes.rows.push_back(readRow(lines.next(), changes.table, key));
    return changes;
}

}  // namespace

std::string encodeRecord(const OdbcRecord& record) {
    std::string out;
    // The magic word, a space, the version, and a newline.
    out.append(kMagic).append(" ").append(kVersion).append("\n");
    out += "origin ";
    appendEscaped(out, record.origin.serverName);
    out += ' ';
    appendEscaped(out, record.origin.serverVersion);
    out += ' ';
    appendEscaped(out, record.origin.database);
    out += ' ';
    appendEscaped(out, record.origin.timeZone);
    // The newline ends the origin line before the table count line.
    out += "\ntables";
    appendNumber(out, record.tables.size());
    out += '\n';
    // Each table line's counts come before its column and row lines, in the order readTable reads
    // them.
    for (const TableChanges& changes : record.tables) {
        out += "table";
        appendNumber(out, changes.table.name.size());
        for (const std::string& part : changes.table.name) {
            out += ' ';
            appendEscaped(out, part);
        }
        out += " columns";
        appendNumber(out, changes.table.columns.size());
        out += " rows";
        appendNumber(out, changes.rows.size());
        out += '\n';
        for (const ColumnInfo& column : changes.table.columns) appendColumn(out, column);
        for (const RowChange& row : changes.rows) appendRow(out, row);
    }
    return out;
}

OdbcRecord decodeRecord(std::string_view payload) {
    Lines lines(payload);
    {
        // Tested on the raw payload before any line is read, so text that is not a record gets its
        // own message rather than one calling it damaged.
        if (payload.substr(0, kMagic.size() + 1) != std::string(kMagic) + " ")
            throw ChangesetError("the payload is not an ODBC record (it does not begin with \"odbc-rows\")");
        Line first = lines.next();
        first.expect(kMagic);
        // Read as a word, not expected, so a different version is reported with its own message.
        const std::string_view version = first.word();
        if (version != kVersion)
            throw ChangesetError(printable("the ODBC record is of version " + named(version) +
                                           ", which this program does not read (it reads version " +
                                           std::string(kVersion) + ")"));
        first.finish();
    }
    // Origin texts are read in the order encodeRecord writes them.
    OdbcRecord record;
    Line origin = lines.next();
    origin.expect("origin");
    record.origin.serverName = origin.text("the server's name");
    record.origin.serverVersion = origin.text("the server's version");
    record.origin.database = origin.text("the database");
    record.origin.timeZone = origin.text("the time zone");
    origin.finish();
    Line tablesLine = lines.next();
    tablesLine.expect("tables");
    const std::uint64_t tables = tablesLine.count("the table count");
    tablesLine.finish();
    // Each table reads its own line, columns and rows; a count larger than the text holds ends as
    // a missing line.
    for (std::uint64_t i = 0; i < tables; ++i) record.tables.push_back(readTable(lines));
    // Without this check, bytes after the last table would be silently ignored.
    lines.finish();
    return record;
}

// Taken by value and returned changed; keys and column lists stay as they were.
OdbcRecord inverted(OdbcRecord record) {
    for (TableChanges& changes : record.tables)
        for (RowChange& row : changes.rows) std::swap(row.before, row.after);
    return record;
}

ChangeSet toChangeSet(const OdbcRecord& record) {
    ChangeSet changeSet;
    changeSet.kind = ChangeRecordKind::OdbcRows;
    // The payload is this record's own encoding.
    changeSet.payload = encodeRecord(record);
    for (const TableChanges& changes : record.tables) {
        RecordedTable table;
        table.name = joinedName(changes.table.name);
        for (const ColumnInfo& column : changes.table.columns)
            table.columns.push_back(RecordedColumn{column.name, column.typeName, column.keyPosition});
        const std::vector<std::size_t> key = keyColumns(changes.table);
        for (const RowChange& row : changes.rows) {
            ChangedRow changed;
            changed.table = table.name;
            // The text form holds only updates of non-key columns, so each row is an Update.
            changed.operation = ChangedRow::Operation::Update;
            // Key values pair with key columns in key order, as readRow stored them.
            for (std::size_t i = 0; i < key.size() && i < row.key.size(); ++i) {
                const ColumnInfo& column = changes.table.columns[key[i]];
                changed.key.push_back(ChangedRow::KeyColumn{column.name, displayLiteral(row.key[i], column)});
            }
            for (std::size_t i = 0; i < row.columns.size(); ++i) {
                // at() throws std::out_of_range for a column index past the table's columns.
                const ColumnInfo& column = changes.table.columns.at(row.columns[i]);
                changed.columns.push_back(ChangedColumn{column.name,
                                                        SqlValue{true, displayLiteral(row.before.at(i), column)},
                                                        SqlValue{true, displayLiteral(row.after.at(i), column)}});
            }
            changeSet.rows.push_back(std::move(changed));
        }
        changeSet.tables.push_back(std::move(table));
    }
    return changeSet;
}

}  // namespace dataaccess::detail::odbc
