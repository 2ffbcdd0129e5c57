#include "OdbcValues.h"

#include "editdb/dataaccess/Utf16.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace dataaccess::detail::odbc {

namespace {

// ---------------------------------------------------------------- the forms

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Digits from `at`, at least one; returns where they end, or npos.
std::size_t skipDigits(std::string_view text, std::size_t at) noexcept {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at == start ? std::string_view::npos : at;
}

// Digits only from `at` to `end`, exactly `count` of them.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count) noexcept {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

int numberAt(std::string_view text, std::size_t at, std::size_t count) noexcept {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

bool isIntegerText(std::string_view text) noexcept {
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    return skipDigits(text, start) == text.size();
}

// -12, 12.5, .5, 12., 1.5e+20: what a driver writes for DECIMAL, and what
// printf's %g writes for a double.
bool isNumberText(std::string_view text) noexcept {
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t whole = skipDigits(text, at);
    bool anyDigit = whole != std::string_view::npos;
    if (anyDigit) at = whole;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = skipDigits(text, at + 1);
        if (fraction != std::string_view::npos) {
            anyDigit = true;
            at = fraction;
        } else {
            ++at;
        }
    }
    if (!anyDigit) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        at = skipDigits(text, at);
    }
    return at == text.size();
}

// A number, or infinity or NaN as printf, SQLite ("Inf") and PostgreSQL
// ("Infinity") write them.
bool isFloatText(std::string_view text) noexcept {
    if (isNumberText(text)) return true;
    if (text.size() > 9) return false;
    std::string lower;
    for (char c : text.substr(!text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0))
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "inf" || lower == "infinity" || lower == "nan";
}

// YYYY-MM-DD with a month and day that can be (the day not checked against
// the month: the server judges that, as it does when the value is read).
bool isDateText(std::string_view text) noexcept {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digitsAt(text, 0, 4) || !digitsAt(text, 5, 2) ||
        !digitsAt(text, 8, 2))
        return false;
    const int month = numberAt(text, 5, 2);
    const int day = numberAt(text, 8, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Where an optional fraction from `at` (a point and one to nine digits)
// ends; npos for a point without them.
std::size_t afterFraction(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size() || text[at] != '.') return at;
    const std::size_t end = skipDigits(text, at + 1);
    return end == std::string_view::npos || end - at - 1 > 9 ? std::string_view::npos : end;
}

// HH:MM:SS from `at`, a time of day; returns where it ends, or npos.
std::size_t afterTimeOfDay(std::string_view text, std::size_t at) noexcept {
    if (!(digitsAt(text, at, 2) && at + 8 <= text.size() && text[at + 2] == ':' && digitsAt(text, at + 3, 2) &&
          text[at + 5] == ':' && digitsAt(text, at + 6, 2)))
        return std::string_view::npos;
    if (numberAt(text, at, 2) > 23 || numberAt(text, at + 3, 2) > 59 || numberAt(text, at + 6, 2) > 60)
        return std::string_view::npos;
    return afterFraction(text, at + 8);
}

// YYYY-MM-DD HH:MM:SS[.fraction], and the offset where the type has one
// (PostgreSQL's timestamptz: +01, -05:30).
bool isTimestampText(std::string_view text) noexcept {
    if (text.size() < 19 || !isDateText(text.substr(0, 10)) || text[10] != ' ') return false;
    std::size_t at = afterTimeOfDay(text, 11);
    if (at == std::string_view::npos) return false;
    if (at == text.size()) return true;
    if ((text[at] != '+' && text[at] != '-') || !digitsAt(text, at + 1, 2)) return false;
    at += 3;
    if (at == text.size()) return true;
    return at + 3 == text.size() && text[at] == ':' && digitsAt(text, at + 1, 2);
}

// A TIME as the server writes it: MariaDB's span from -838:59:59 to
// 838:59:59 included, so hours are not those of a day.
bool isTimeText(std::string_view text) noexcept {
    std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::size_t hours = skipDigits(text, at);
    if (hours == std::string_view::npos || hours - at > 4) return false;
    at = hours;
    if (!(at + 6 <= text.size() && text[at] == ':' && digitsAt(text, at + 1, 2) && text[at + 3] == ':' &&
          digitsAt(text, at + 4, 2)))
        return false;
    if (numberAt(text, at + 1, 2) > 59 || numberAt(text, at + 4, 2) > 60) return false;
    return afterFraction(text, at + 6) == text.size();
}

bool isTimeOfDayText(std::string_view text) noexcept { return afterTimeOfDay(text, 0) == text.size(); }

// How many digits follow the point of a date-time's fraction.
SQLSMALLINT fractionDigits(std::string_view text) noexcept {
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos) return 0;
    const std::size_t end = skipDigits(text, point + 1);
    return static_cast<SQLSMALLINT>(end == std::string_view::npos ? 0 : end - point - 1);
}

bool isHexText(std::string_view text) noexcept {
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

// ---------------------------------------------------------------- the types

enum class Form { Integer, Bit, Decimal, Real, Double, Date, Time, Timestamp, Binary, Text };

Form formOf(const ColumnInfo& info) noexcept {
    switch (info.dataType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return Form::Integer;
    case SQL_BIT:
        return Form::Bit;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Form::Decimal;
    case SQL_REAL:
        return Form::Real;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Form::Double;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Form::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return Form::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Form::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Form::Binary;
    default:
        // Character types, GUIDs, and whatever a driver has of its own
        // (intervals, JSON, XML...): as the text it writes of them.
        return Form::Text;
    }
}

// ---------------------------------------------------------------- reading

// A value as a message shows it: its start, where it is long.
std::string shown(const std::string& text) { return text.size() <= 40 ? text : text.substr(0, 40) + "..."; }

DatabaseError notOfForm(const std::string& text, const ColumnInfo& info, std::u16string_view sql) {
    return DatabaseError({Diagnostic{"", 0,
                                     "the value '" + shown(text) + "' of column " + info.name + " (" + info.typeName +
                                         ") is not in the form the record keeps of its type"}},
                         toUtf8(sql));
}

// The whole of a long value, a piece at a time: SQLGetData returns
// SQL_SUCCESS_WITH_INFO (01004) for each piece but the last, which fills
// the buffer (less a terminator for character data), and indicates the
// length left or SQL_NO_TOTAL. Returns false for NULL.
template <typename Unit>
bool readPieces(const Statement& statement, SQLUSMALLINT column, SQLSMALLINT cType, std::u16string_view sql,
                std::basic_string<Unit>& value) {
    constexpr std::size_t kUnits = 4096 / sizeof(Unit);
    constexpr std::size_t kTerminator = std::is_same<Unit, unsigned char>::value ? 0 : 1;
    std::basic_string<Unit> piece(kUnits, Unit{});
    for (bool first = true;; first = false) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = statement.check(
            SQLGetData(statement.get(), column, cType, piece.data(), static_cast<SQLLEN>(kUnits * sizeof(Unit)),
                       &indicator),
            sql);
        if (rc == SQL_NO_DATA) return !first;
        if (indicator == SQL_NULL_DATA) return false;
        const bool whole = indicator != SQL_NO_TOTAL &&
                           static_cast<std::size_t>(indicator) / sizeof(Unit) + kTerminator <= kUnits;
        value.append(piece.data(), whole ? static_cast<std::size_t>(indicator) / sizeof(Unit) : kUnits - kTerminator);
        if (rc == SQL_SUCCESS) return true;
    }
}

RecordValue textValue(const Statement& statement, SQLUSMALLINT column, std::u16string_view sql) {
    std::u16string text;
    if (!readPieces(statement, column, SQL_C_WCHAR, sql, text)) return RecordValue{};
    return RecordValue{false, toUtf8(text)};
}

RecordValue charValue(const Statement& statement, SQLUSMALLINT column, std::u16string_view sql) {
    std::basic_string<char> text;
    if (!readPieces(statement, column, SQL_C_CHAR, sql, text)) return RecordValue{};
    return RecordValue{false, text};
}

RecordValue binaryValue(const Statement& statement, SQLUSMALLINT column, std::u16string_view sql) {
    std::basic_string<unsigned char> bytes;
    if (!readPieces(statement, column, SQL_C_BINARY, sql, bytes)) return RecordValue{};
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return RecordValue{false, hex};
}

// The fewest significant digits, from `least` up, that read back as the
// same value: %.17g always does for a double, %.9g for a float.
template <typename T>
std::string shortestText(T value, int least, int most) {
    char text[40];
    for (int precision = least; precision <= most; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (static_cast<T>(std::strtod(text, nullptr)) == value) break;
    }
    return text;
}

// Dates and times as the driver writes them (SQL_C_CHAR): ODBC's own
// canonical forms, yyyy-mm-dd hh:mm:ss[.f...], with every fraction digit the
// server keeps. SQL_TIMESTAMP_STRUCT would carry them as exactly, but a
// driver that writes one back as text (the SQLite3 ODBC driver, which keeps
// milliseconds) would not store what it read; and SQL_TIME_STRUCT has no
// fraction, nor MariaDB's hours past 23. A value not of the form (SQLite
// keeps any text in a DATETIME column) is refused, never converted.
RecordValue dateTimeValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info,
                          bool (*isOfForm)(std::string_view) noexcept, std::u16string_view sql) {
    RecordValue value = charValue(statement, column, sql);
    if (!value.isNull && !isOfForm(value.text)) throw notOfForm(value.text, info, sql);
    return value;
}

// Floats from the driver's text, then written as the shortest text that
// reads back to the same value, so that one value has one form whatever
// the driver wrote ("1.0e+300", "1e300"). Servers send them as text that
// reads back exactly (MariaDB and PostgreSQL over their text protocols), and
// SQL_C_DOUBLE would turn a text that is no number (SQLite keeps one in any
// column) into 0 without a word: it is refused instead.
RecordValue floatValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info, bool single,
                       std::u16string_view sql) {
    RecordValue value = charValue(statement, column, sql);
    if (value.isNull) return value;
    if (!isFloatText(value.text)) throw notOfForm(value.text, info, sql);
    const double number = std::strtod(value.text.c_str(), nullptr);
    value.text = single ? shortestText(static_cast<float>(number), 6, 9) : shortestText(number, 15, 17);
    return value;
}

// BIT as 0 or 1. SQL_C_BIT would make 1 of any text but "0" (SQLite keeps
// "yes" in a BIT column); as SQL_C_CHAR, SQLite's driver writes the digit
// and MariaDB's the bit's byte itself.
RecordValue bitValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info,
                     std::u16string_view sql) {
    RecordValue value = charValue(statement, column, sql);
    if (value.isNull) return value;
    if (value.text == std::string(1, '\0') || value.text == "\x01") value.text = value.text[0] ? "1" : "0";
    if (value.text != "0" && value.text != "1") throw notOfForm(value.text, info, sql);
    return value;
}

// Integers and decimals as the driver writes them: every digit, whatever
// the width or sign, and a value that is not of the form (SQLite keeps any
// value in any column) refused rather than converted.
RecordValue numberValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info, bool integer,
                        std::u16string_view sql) {
    RecordValue value = charValue(statement, column, sql);
    if (!value.isNull && !(integer ? isIntegerText(value.text) : isNumberText(value.text)))
        throw notOfForm(value.text, info, sql);
    return value;
}

// ---------------------------------------------------------------- literals

std::string quotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string hexLiteral(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "x'";
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out + "'";
}

}  // namespace

// ---------------------------------------------------------------- public

std::optional<std::string> formFault(const RecordValue& value, const ColumnInfo& info) {
    if (value.isNull) return std::nullopt;
    const std::string_view text = value.text;
    switch (formOf(info)) {
    case Form::Integer:
        if (isIntegerText(text)) return std::nullopt;
        return std::string("is not an integer");
    case Form::Bit:
        if (text == "0" || text == "1") return std::nullopt;
        return std::string("is not a bit (0 or 1)");
    case Form::Decimal:
        if (isNumberText(text)) return std::nullopt;
        return std::string("is not a decimal number");
    case Form::Real:
    case Form::Double:
        if (isFloatText(text)) return std::nullopt;
        return std::string("is not a floating-point number");
    case Form::Date:
        if (isDateText(text)) return std::nullopt;
        return std::string("is not a date (YYYY-MM-DD)");
    case Form::Time:
        if (isTimeText(text)) return std::nullopt;
        return std::string("is not a time (HH:MM:SS[.fraction])");
    case Form::Timestamp:
        if (isTimestampText(text)) return std::nullopt;
        return std::string("is not a timestamp (YYYY-MM-DD HH:MM:SS[.fraction])");
    case Form::Binary:
        if (isHexText(text)) return std::nullopt;
        return std::string("is not lowercase hex, two digits a byte");
    case Form::Text:
        if (isValidUtf8(text)) return std::nullopt;
        return std::string("is not UTF-8");
    }
    return std::nullopt;
}

RecordValue readValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info,
                      std::u16string_view sql) {
    switch (formOf(info)) {
    case Form::Integer:
        return numberValue(statement, column, info, true, sql);
    case Form::Bit:
        return bitValue(statement, column, info, sql);
    case Form::Decimal:
        return numberValue(statement, column, info, false, sql);
    case Form::Real:
        return floatValue(statement, column, info, true, sql);
    case Form::Double:
        return floatValue(statement, column, info, false, sql);
    case Form::Date:
        return dateTimeValue(statement, column, info, isDateText, sql);
    case Form::Time:
        return dateTimeValue(statement, column, info, isTimeText, sql);
    case Form::Timestamp:
        return dateTimeValue(statement, column, info, isTimestampText, sql);
    case Form::Binary:
        return binaryValue(statement, column, sql);
    case Form::Text:
        return textValue(statement, column, sql);
    }
    return textValue(statement, column, sql);
}

std::string displayLiteral(const RecordValue& value, const ColumnInfo& info) {
    if (value.isNull) return "NULL";
    switch (formOf(info)) {
    case Form::Integer:
    case Form::Bit:
    case Form::Decimal:
        return isNumberText(value.text) ? value.text : quotedText(value.text);
    case Form::Real:
    case Form::Double:
        return isNumberText(value.text) ? value.text : quotedText(value.text);
    case Form::Binary:
        return "x'" + value.text + "'";
    case Form::Date:
    case Form::Time:
    case Form::Timestamp:
        return quotedText(value.text);
    case Form::Text:
        // A NUL would end the line a reader copies it from: such a text is
        // shown as its bytes.
        if (value.text.find('\0') != std::string::npos || !isValidUtf8(value.text)) return hexLiteral(value.text);
        return quotedText(value.text);
    }
    return quotedText(value.text);
}

// ---------------------------------------------------------------- parameters

// One parameter's C type, SQL type and buffer, and its indicator, which
// SQLBindParameter keeps pointers to until the statement has run: the
// Parameter lives on the heap, so that neither moves.
struct BoundParameters::Parameter {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 1;
    SQLSMALLINT decimalDigits = 0;
    SQLLEN indicator = 0;
    union {
        SQLBIGINT signedInteger;
        SQLUBIGINT unsignedInteger;
        SQLDOUBLE doubleNumber;
        SQLREAL realNumber;
        unsigned char bit;
    } fixed{};
    std::string bytes;     // SQL_C_CHAR and SQL_C_BINARY
    std::u16string units;  // SQL_C_WCHAR

    void* buffer() {
        if (cType == SQL_C_CHAR || cType == SQL_C_BINARY) return bytes.data();
        if (cType == SQL_C_WCHAR) return units.data();
        return &fixed;
    }
    SQLLEN bufferLength() const {
        if (cType == SQL_C_CHAR || cType == SQL_C_BINARY) return static_cast<SQLLEN>(bytes.size());
        if (cType == SQL_C_WCHAR) return static_cast<SQLLEN>(units.size() * sizeof(char16_t));
        return sizeof fixed;
    }
};

namespace {

std::invalid_argument badValue(const RecordValue& value, const ColumnInfo& info, const std::string& fault) {
    return std::invalid_argument("the value '" + shown(value.text) + "' for column " + info.name + " (" +
                                 info.typeName + ") " + fault);
}

unsigned char hexDigit(char c) noexcept {
    return static_cast<unsigned char>(isDigit(c) ? c - '0' : c - 'a' + 10);
}

std::string bytesOfHex(std::string_view hex) {
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
    return bytes;
}

}  // namespace

BoundParameters::BoundParameters() = default;
BoundParameters::~BoundParameters() = default;

void BoundParameters::clear() noexcept { parameters_.clear(); }

// The C type that carries the value's form whole, and the SQL type the
// server is to read it as.
void BoundParameters::add(const RecordValue& value, const ColumnInfo& info) {
    if (const std::optional<std::string> fault = formFault(value, info)) throw badValue(value, info, *fault);
    auto parameter = std::make_unique<Parameter>();
    Parameter& p = *parameter;
    const std::string& text = value.text;
    switch (formOf(info)) {
    case Form::Integer: {
        // Past INT64_MAX only an unsigned BIGINT goes.
        p.sqlType = SQL_BIGINT;
        p.columnSize = 20;
        if (value.isNull) {
            p.cType = SQL_C_SBIGINT;
            break;
        }
        errno = 0;
        if (text[0] == '-') {
            p.cType = SQL_C_SBIGINT;
            p.fixed.signedInteger = std::strtoll(text.c_str(), nullptr, 10);
        } else {
            const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
            if (number <= static_cast<unsigned long long>(std::numeric_limits<SQLBIGINT>::max())) {
                p.cType = SQL_C_SBIGINT;
                p.fixed.signedInteger = static_cast<SQLBIGINT>(number);
            } else {
                p.cType = SQL_C_UBIGINT;
                p.fixed.unsignedInteger = number;
            }
        }
        if (errno == ERANGE) throw badValue(value, info, "is out of a 64-bit integer's range");
        break;
    }
    case Form::Bit:
        p.cType = SQL_C_BIT;
        p.sqlType = SQL_BIT;
        p.fixed.bit = text == "1" ? 1 : 0;
        break;
    case Form::Decimal:
        // As text: the server reads every digit, where SQL_NUMERIC_STRUCT
        // would need the driver to get scale and precision right.
        p.cType = SQL_C_CHAR;
        p.sqlType = info.dataType;
        p.columnSize = info.columnSize == 0 ? 1 : info.columnSize;
        p.decimalDigits = info.decimalDigits;
        p.bytes = text;
        break;
    case Form::Real:
        p.cType = SQL_C_FLOAT;
        p.sqlType = SQL_REAL;
        p.columnSize = 7;
        p.fixed.realNumber = std::strtof(text.c_str(), nullptr);
        break;
    case Form::Double:
        p.cType = SQL_C_DOUBLE;
        p.sqlType = SQL_DOUBLE;
        p.columnSize = 15;
        p.fixed.doubleNumber = std::strtod(text.c_str(), nullptr);
        break;
    case Form::Date:
    case Form::Time:
    case Form::Timestamp:
        // As the text read (see dateTimeValue), typed as the column's type:
        // the driver converts it by ODBC's rules for its canonical forms,
        // not by the server's settings for dates. ODBC's SQL_TYPE_TIME has
        // no fraction (22008 from MariaDB's driver) and no hours outside a
        // day (MariaDB's -838:59:59): such a TIME goes as text, which the
        // server reads as the text it wrote.
        p.cType = SQL_C_CHAR;
        if (formOf(info) == Form::Date) p.sqlType = SQL_TYPE_DATE;
        else if (formOf(info) == Form::Timestamp) p.sqlType = SQL_TYPE_TIMESTAMP;
        else if (value.isNull || (isTimeOfDayText(text) && fractionDigits(text) == 0)) p.sqlType = SQL_TYPE_TIME;
        else p.sqlType = SQL_VARCHAR;
        p.bytes = text;
        p.decimalDigits = fractionDigits(text);
        p.columnSize = text.empty() ? (info.columnSize == 0 ? 1 : info.columnSize) : text.size();
        break;
    case Form::Binary:
        p.cType = SQL_C_BINARY;
        p.sqlType = info.dataType;
        p.bytes = bytesOfHex(text);
        p.columnSize = p.bytes.empty() ? 1 : p.bytes.size();
        p.indicator = static_cast<SQLLEN>(p.bytes.size());
        break;
    case Form::Text:
        p.cType = SQL_C_WCHAR;
        p.units = fromUtf8(text);
        // Long texts as long ones: some drivers refuse a VARCHAR past 4000
        // (SQL Server's nvarchar) or 8000.
        p.sqlType = p.units.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        p.columnSize = p.units.empty() ? 1 : p.units.size();
        p.indicator = static_cast<SQLLEN>(p.units.size() * sizeof(char16_t));
        break;
    }
    if (p.cType == SQL_C_CHAR) p.indicator = static_cast<SQLLEN>(p.bytes.size());
    if (value.isNull) p.indicator = SQL_NULL_DATA;
    else if (p.cType != SQL_C_CHAR && p.cType != SQL_C_BINARY && p.cType != SQL_C_WCHAR) p.indicator = 0;
    parameters_.push_back(std::move(parameter));
}

void BoundParameters::bindTo(const Statement& statement, std::u16string_view sql) {
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        Parameter& p = *parameters_[i];
        statement.check(SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                         p.sqlType, p.columnSize, p.decimalDigits, p.buffer(), p.bufferLength(),
                                         &p.indicator),
                        sql);
    }
}

}  // namespace dataaccess::detail::odbc
