// The ODBC record's payload: every value form and every byte comes back
// from its text, and a damaged text is refused with what is wrong, never
// read as something else.

#include "odbc/OdbcRecord.h"
#include "odbc/OdbcValues.h"

#include "editdb/dataaccess/ChangesetError.h"
#include "editdb/dataaccess/OdbcRecordFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace dataaccess::detail::odbc;
using dataaccess::ChangesetError;

// Builds a column with a fixed size of 20 and the given type, type name, decimal digits and key
// position. A key position of 0 means the column is not part of the key, and nullability follows
// from it. For example, column("id", SQL_BIGINT, "bigint unsigned", 2) gives a non-nullable column
// that is second in the key.
ColumnInfo column(std::string name, SQLSMALLINT type, std::string typeName, unsigned keyPosition = 0,
                  SQLSMALLINT digits = 0) {
    ColumnInfo info;
    info.name = std::move(name);
    info.dataType = type;
    info.typeName = std::move(typeName);
    // Every column gets the same size. sameColumns compares it, so a round trip must carry it
    // unchanged.
    info.columnSize = 20;
    info.decimalDigits = digits;
    info.keyPosition = keyPosition;
    // Key columns are never nullable and every other column is. The form test relies on this: its
    // columns have key position 0, so a NULL there must be accepted.
    info.nullable = keyPosition == 0;
    return info;
}

// A non-NULL text value. kNull is value-initialised and stands for NULL in these tests.
RecordValue text(std::string value) { return RecordValue{false, std::move(value)}; }
const RecordValue kNull{};

// A table of every form the record keeps, keyed on two columns.
TableChanges everyForm() {
    // The two-part name holds a space, a newline and a percent sign. The payload must escape all
    // three, or the line count checked below would change. readOdbcRecord later joins the two
    // parts with a dot.
    TableChanges changes;
    changes.table.name = {"db one", "t\n%"};
    // There are eleven columns, and region is key position 1 while id is key position 2. Key order
    // therefore differs from column order, which the literal test checks.
    changes.table.columns = {
        column("id", SQL_BIGINT, "bigint unsigned", 2),
        column("region", SQL_WVARCHAR, "varchar", 1),
        column("amount", SQL_DECIMAL, "decimal", 0, 4),
        column("ratio", SQL_DOUBLE, "double"),
        column("small", SQL_REAL, "float"),
        column("born", SQL_TYPE_DATE, "date"),
        column("at", SQL_TYPE_TIME, "time", 0, 6),
        column("stamp", SQL_TYPE_TIMESTAMP, "datetime", 0, 6),
        column("bytes", SQL_VARBINARY, "varbinary"),
        column("flag", SQL_BIT, "bit"),
        column("note", SQL_WLONGVARCHAR, "text"),
    };
    // The bytes column is marked generated, so sameColumns can confirm the flag survives a round
    // trip.
    changes.table.columns[8].generated = true;
    RowChange row;
    // Key values are given in key-position order: region first, then id at the largest unsigned
    // 64-bit value.
    row.key = {text("eu west"), text("18446744073709551615")};
    // These are zero-based indexes into columns, from amount (2) to note (10). The key columns 0
    // and 1 are left out because the reader refuses a row that changes its key column.
    row.columns = {2, 3, 4, 5, 6, 7, 8, 9, 10};
    // There is one before-value per listed index, in the same order. The last value is built with
    // an explicit length of 19 because it holds a NUL byte, along with CR, LF, tab, a percent
    // escape lookalike, a four-byte UTF-8 character and trailing spaces.
    row.before = {text("-12345678.1200"), text("1e+300"), text("0.1"), text("2024-02-29"), text("-838:59:59.000001"),
                  text("2024-02-29 13:05:09.123456"), text("00ff10"), text("1"),
                  text(std::string("a\0b\n\r\t %25 =-\xF0\x9F\x98\x80  ", 19))};
    // The after-values mix NULLs, a non-finite float, the epoch timestamp, empty binary and empty
    // text. Each is an edge its form must keep.
    row.after = {kNull, text("-0.5"), text("inf"), kNull, text("00:00:00"), text("1970-01-01 00:00:00"), text(""),
                 text("0"), text("")};
    // The second row has an empty-text key. Its one change turns NULL into a text that is a single
    // dash, the same mark the payload uses for NULL, so encoding must keep the two apart.
    RowChange second;
    second.key = {text(""), text("0")};
    second.columns = {10};
    second.before = {kNull};
    second.after = {text("-")};
    changes.rows = {row, second};
    return changes;
}

// The origin's time zone ends in a space and a newline. The second table has a key but no rows, so
// an empty table must round-trip too.
OdbcRecord sample() {
    OdbcRecord record;
    record.origin = RecordOrigin{"MariaDB", "11.8.3-MariaDB", "", "+01:00 \n"};
    record.tables.push_back(everyForm());
    TableChanges empty;
    empty.table.name = {"e"};
    empty.table.columns = {column("k", SQL_INTEGER, "int", 1)};
    record.tables.push_back(empty);
    return record;
}

// Compares every ColumnInfo field pairwise and in order. A reordered column list counts as
// different.
bool sameColumns(const std::vector<ColumnInfo>& a, const std::vector<ColumnInfo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].dataType != b[i].dataType || a[i].typeName != b[i].typeName ||
            a[i].columnSize != b[i].columnSize || a[i].decimalDigits != b[i].decimalDigits ||
            a[i].nullable != b[i].nullable || a[i].keyPosition != b[i].keyPosition ||
            a[i].generated != b[i].generated)
            return false;
    return true;
}

// Checks the origin first, then each table's name, columns and rows pairwise. The ASSERTs on sizes
// stop the loops before they index past the shorter list.
void expectSame(const OdbcRecord& a, const OdbcRecord& b) {
    EXPECT_EQ(a.origin.serverName, b.origin.serverName);
    EXPECT_EQ(a.origin.serverVersion, b.origin.serverVersion);
    EXPECT_EQ(a.origin.database, b.origin.database);
    EXPECT_EQ(a.origin.timeZone, b.origin.timeZone);
    ASSERT_EQ(a.tables.size(), b.tables.size());
    for (std::size_t t = 0; t < a.tables.size(); ++t) {
        EXPECT_EQ(a.tables[t].table.name, b.tables[t].table.name);
        EXPECT_TRUE(sameColumns(a.tables[t].table.columns, b.tables[t].table.columns));
        ASSERT_EQ(a.tables[t].rows.size(), b.tables[t].rows.size());
        for (std::size_t r = 0; r < a.tables[t].rows.size(); ++r) {
            const RowChange& x = a.tables[t].rows[r];
            const RowChange& y = b.tables[t].rows[r];
            EXPECT_EQ(x.key, y.key);
            EXPECT_EQ(x.columns, y.columns);
            EXPECT_EQ(x.before, y.before);
            EXPECT_EQ(x.after, y.after);
        }
    }
}

TEST(OdbcRecordTest, EveryFormAndEveryByteComesBack) {
    // The expected count is 3 (head, origin, table count) + 1 (first table) + 11 (its columns) + 2
    // (its rows) + 1 (second table) + 1 (its column) = 19.
    const std::string payload = encodeRecord(sample());
    // Nothing inside a value ends a line: one line each for the head, the
    // origin, the count, each table, column and row.
    EXPECT_EQ(std::count(payload.begin(), payload.end(), '\n'), 3 + 1 + 11 + 2 + 1 + 1);
    // Re-encoding what was decoded must give the same bytes, so each record has exactly one text.
    expectSame(decodeRecord(payload), sample());
    EXPECT_EQ(encodeRecord(decodeRecord(payload)), payload);
}

TEST(OdbcRecordTest, InvertedSwapsBeforeAndAfterAndTwiceIsTheSame) {
    // Inverting swaps before and after but leaves the key alone, because the key names which row
    // to write back.
    const OdbcRecord once = inverted(sample());
    EXPECT_EQ(once.tables[0].rows[0].before, sample().tables[0].rows[0].after);
    EXPECT_EQ(once.tables[0].rows[0].after, sample().tables[0].rows[0].before);
    EXPECT_EQ(once.tables[0].rows[0].key, sample().tables[0].rows[0].key);
    expectSame(inverted(once), sample());

    const std::string payload = encodeRecord(sample());
    // Inversion on the payload text must agree with inverting the decoded record and encoding it.
    // Doing it twice must return the exact bytes.
    EXPECT_EQ(dataaccess::invertOdbcRecord(dataaccess::invertOdbcRecord(payload)), payload);
    EXPECT_EQ(dataaccess::invertOdbcRecord(payload), encodeRecord(once));
}

TEST(OdbcRecordTest, ChangeSetShowsRowsAsLiterals) {
    // The ChangeSet keeps the payload verbatim and renders each value as an SQL literal.
    const dataaccess::ChangeSet changes = dataaccess::readOdbcRecord(encodeRecord(sample()));
    EXPECT_EQ(changes.kind, dataaccess::ChangeRecordKind::OdbcRows);
    EXPECT_EQ(changes.payload, encodeRecord(sample()));
    ASSERT_EQ(changes.tables.size(), 2u);
    // The table's name parts are joined with a dot, keeping the newline.
    EXPECT_EQ(changes.tables[0].name, "db one.t\n%");
    ASSERT_EQ(changes.tables[0].columns.size(), 11u);
    EXPECT_EQ(changes.tables[0].columns[0].name, "id");
    EXPECT_EQ(changes.tables[0].columns[0].declaredType, "bigint unsigned");
    EXPECT_EQ(changes.tables[0].columns[0].keyPosition, 2u);

    ASSERT_EQ(changes.rows.size(), 2u);
    const dataaccess::ChangedRow& row = changes.rows[0];
    EXPECT_EQ(row.table, "db one.t\n%");
    EXPECT_EQ(row.operation, dataaccess::ChangedRow::Operation::Update);
    // In key order, not column order.
    ASSERT_EQ(row.key.size(), 2u);
    EXPECT_EQ(row.key[0].name, "region");
    EXPECT_EQ(row.key[0].literal, "'eu west'");
    EXPECT_EQ(row.key[1].literal, "18446744073709551615");
    ASSERT_EQ(row.columns.size(), 9u);
    // Numbers are shown bare, while dates, times and a non-finite float are quoted. Binary values
    // become x'hex'. The note holding a NUL and control bytes is shown as a hex literal of its 19
    // bytes, yet the empty note is ''.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"-12345678.1200", "NULL"},
        {"1e+300", "-0.5"},
        {"0.1", "'inf'"},
        {"'2024-02-29'", "NULL"},
        {"'-838:59:59.000001'", "'00:00:00'"},
        {"'2024-02-29 13:05:09.123456'", "'1970-01-01 00:00:00'"},
        {"x'00ff10'", "x''"},
        {"1", "0"},
        {"x'6100620a0d0920253235203d2df09f98802020'", "''"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Every change in this record must be known on both sides.
        EXPECT_TRUE(row.columns[i].before.known && row.columns[i].after.known);
        EXPECT_EQ(row.columns[i].before.literal, expected[i].first) << row.columns[i].name;
        EXPECT_EQ(row.columns[i].after.literal, expected[i].second) << row.columns[i].name;
    }
    // An empty text key is shown as an empty quoted literal, not as NULL.
    EXPECT_EQ(changes.rows[1].key[0].literal, "''");

    // odbcRecordOrigin reads only the origin line. The time zone comes back with its trailing
    // space and newline.
    const dataaccess::OdbcRecordOrigin origin = dataaccess::odbcRecordOrigin(encodeRecord(sample()));
    EXPECT_EQ(origin.serverName, "MariaDB");
    EXPECT_EQ(origin.serverVersion, "11.8.3-MariaDB");
    EXPECT_EQ(origin.timeZone, "+01:00 \n");
}

// A record with one table of two columns (k the key), each damage applied
// to its text by replacing one piece with another.
const char* const kSmall =
    "odbc-rows 1\n"
    "origin =MariaDB =11 =db =SYSTEM\n"
    "tables 1\n"
    "table 1 =t columns 3 rows 1\n"
    "column =k 4 =int 10 0 0 1 0\n"
    "column =d 3 =decimal 12 4 1 0 0\n"
    "column =s 93 =datetime 26 6 1 0 0\n"
    "row 1 =7 changes 2 2 =1.5000 =2.5000 3 - =2024-01-01%2000:00:00\n";

// One damage replaces the first occurrence of from with to in kSmall. The decoder's error must
// contain message.
struct Damage {
    const char* name;
    const char* from;
    const char* to;
    const char* message;  // a piece of the message
};

TEST(OdbcRecordTest, DamagedPayloadsAreRefusedSayingWhat) {
    // kSmall itself must decode, so each failure below comes from its damage alone.
    ASSERT_NO_THROW(decodeRecord(kSmall));
    // Each from must appear in kSmall, and only its first occurrence is replaced. For example,
    // "changes 2 2" becoming "changes 2 1" makes the row change column 1, the key column k.
    const std::vector<Damage> damages = {
        {"another format", "odbc-rows 1", "sqlite 1", "not an ODBC record"},
        {"a later version", "odbc-rows 1", "odbc-rows 2", "version 2"},
        {"empty", kSmall, "", "not an ODBC record"},
        {"cut mid-line", "2024-01-01%2000:00:00\n", "2024-01", "no end of line"},
        {"a row missing", " rows 1", " rows 2", "line 9 is missing"},
        {"a table missing", "tables 1", "tables 2", "missing"},
        {"a column missing", "columns 3", "columns 4", "column\" expected"},
        {"something after the end", "00:00:00\n", "00:00:00\nrow\n", "follows its last table"},
        {"a huge count", " rows 1", " rows 99999999999999999999999", "too large"},
        {"two spaces", "=k 4", "=k  4", "one space"},
        {"a word too many", "=SYSTEM\n", "=SYSTEM =x\n", "past its end"},
        {"a key position past the columns", "=int 10 0 0 1 0", "=int 10 0 0 4 0", "past its 3 columns"},
        {"a repeated key position", "=d 3 =decimal 12 4 1 0 0", "=d 3 =decimal 12 4 1 1 0",
         "two columns hold key position 1"},
        {"a key with a gap", "=d 3 =decimal 12 4 1 0 0", "=d 3 =decimal 12 4 1 3 0", "lacks position 2"},
        {"no key", "=int 10 0 0 1 0", "=int 10 0 0 0 0", "has no key"},
        {"a repeated column name", "column =d", "column =k", "names column k twice"},
        {"too many key values", "row 1 =7", "row 2 =7 =8", "has 2 key values"},
        {"a NULL key", "row 1 =7", "row 1 -", "key value is NULL"},
        {"a key not an integer", "row 1 =7", "row 1 =7x", "is not an integer"},
        {"a column number out of range", "changes 2 2", "changes 2 4", "column number 4 is out of range"},
        {"column number zero", "changes 2 2", "changes 2 0", "column number 0 is out of range"},
        {"a column changed twice", " 3 - =2024", " 2 - =2024", "changes twice"},
        {"a key column changed", "changes 2 2", "changes 2 1", "changes its key column k"},
        {"no column changed", "changes 2 2 =1.5000 =2.5000 3 - =2024-01-01%2000:00:00", "changes 0",
         "changes no column"},
        {"more changes than columns", "changes 2", "changes 5", "out of range"},
        {"a decimal not digits", "=2.5000", "=2.5O00", "is not a decimal number"},
        // A damaged name is shown with its control bytes escaped.
        {"a control byte in a name",
         "column =d 3 =decimal 12 4 1 0 0\ncolumn =s 93 =datetime 26 6 1 0 0\nrow 1 =7 changes 2 2 =1.5000 =2.5000",
         "column =d%1B 3 =decimal 12 4 1 0 0\ncolumn =s 93 =datetime 26 6 1 0 0\nrow 1 =7 changes 2 2 =1.5000 =x",
         "column d%1B (decimal) is not a decimal number"},
        {"a date not a date", "=2024-01-01%20", "=2024-13-01%20", "is not a timestamp"},
        {"a cut escape", "=2024-01-01%2000:00:00", "=2024-01-01%2", "cut %XX escape"},
        {"an escape not hex", "=2024-01-01%2000:00:00", "=2024-01-01%G000:00:00", "not hex"},
        {"a value neither text nor NULL", "=2.5000", "2.5000", "neither a text"},
        {"a flag not 0 or 1", "12 4 1 0 0", "12 4 2 0 0", "must be 0 or 1"},
        {"an SQL type out of range", "column =k 4", "column =k 40000", "out of range"},
        {"a table without a name", "table 1 =t", "table 0", "has no name"},
        {"a table without columns", "columns 3 rows 1", "columns 0 rows 1", "has no columns"},
    };
    for (const Damage& damage : damages) {
        std::string payload = kSmall;
        const std::size_t at = payload.find(damage.from);
        // A from that is not found would leave the text undamaged, so the case stops here instead.
        ASSERT_NE(at, std::string::npos) << damage.name;
        payload.replace(at, std::string(damage.from).size(), damage.to);
        try {
            decodeRecord(payload);
            // Reached only when the damaged text decoded. Any exception other than ChangesetError
            // escapes the catch and fails the test.
            ADD_FAILURE() << damage.name << ": read";
        } catch (const ChangesetError& error) {
            EXPECT_NE(std::string(error.what()).find(damage.message), std::string::npos)
                << damage.name << ": " << error.what();
        }
    }
}

// The before-value "00" is valid, so each failure comes from the after-value. Odd lengths,
// uppercase digits and non-hex letters must all be refused together with encoding.
TEST(OdbcRecordTest, HexOfBinaryValuesIsCheckedWhole) {
    TableChanges changes;
    changes.table.name = {"b"};
    changes.table.columns = {column("k", SQL_INTEGER, "int", 1), column("v", SQL_VARBINARY, "varbinary")};
    for (const char* bad : {"0", "0F", "zz", "abc"}) {
        // The fields are the key {"1"}, the changed column index 1 (v), the before-value, then the
        // after-value.
        RowChange row{{text("1")}, {1}, {text("00")}, {text(bad)}};
        changes.rows = {row};
        OdbcRecord record;
        record.tables = {changes};
        EXPECT_THROW(decodeRecord(encodeRecord(record)), ChangesetError) << bad;
    }
}

// Each form's edges: what a driver writes is taken, anything else refused,
// by the record's reader and by the parameters that would write it back.
TEST(OdbcRecordTest, ValuesAreCheckedAgainstTheirTypesForm) {
    // One text checked against one SQL type, with whether it is accepted.
    struct FormCase {
        SQLSMALLINT type;
        std::string text;
        bool accepted;
    };
    // BIGINT takes both the signed minimum and the unsigned maximum, but not a plus sign or a
    // fraction. TIME allows at most nine fraction digits and a negative hour count. TIMESTAMP
    // takes a numeric offset but not a T or a trailing space. VARBINARY takes only lowercase,
    // even-length hex. WVARCHAR takes an embedded NUL but refuses malformed UTF-8.
    const std::vector<FormCase> cases = {
        {SQL_BIGINT, "-9223372036854775808", true},  {SQL_BIGINT, "18446744073709551615", true},
        {SQL_BIGINT, "", false},                     {SQL_BIGINT, "1.0", false},
        {SQL_BIGINT, "+1", false},                   {SQL_BIGINT, "-", false},
        {SQL_BIT, "1", true},                        {SQL_BIT, "2", false},
        {SQL_DECIMAL, "-0.0001", true},              {SQL_DECIMAL, "12.", true},
        {SQL_DECIMAL, "1e5", true},                  {SQL_DECIMAL, ".", false},
        {SQL_DECIMAL, "1,5", false},                 {SQL_DECIMAL, "1e", false},
        {SQL_DOUBLE, "-1.5e-300", true},             {SQL_DOUBLE, "inf", true},
        {SQL_DOUBLE, "Infinity", true},              {SQL_DOUBLE, "0x10", false},
        {SQL_REAL, "nan", true},                     {SQL_REAL, "one", false},
        {SQL_TYPE_DATE, "0001-01-01", true},         {SQL_TYPE_DATE, "2024-2-29", false},
        {SQL_TYPE_DATE, "2024-00-10", false},        {SQL_TYPE_DATE, "2024-02-29 00:00:00", false},
        {SQL_TYPE_TIME, "838:59:59", true},          {SQL_TYPE_TIME, "-01:00:00.123456789", true},
        {SQL_TYPE_TIME, "12:60:00", false},          {SQL_TYPE_TIME, "12:00", false},
        {SQL_TYPE_TIME, "12:00:00.", false},         {SQL_TYPE_TIME, "12:00:00.1234567890", false},
        {SQL_TYPE_TIMESTAMP, "2024-02-29 23:59:59.999999999", true},
        {SQL_TYPE_TIMESTAMP, "2024-02-29 13:05:09+01", true},
        {SQL_TYPE_TIMESTAMP, "2024-02-29 13:05:09.5-05:30", true},
        {SQL_TYPE_TIMESTAMP, "2024-02-29T13:05:09", false},
        {SQL_TYPE_TIMESTAMP, "2024-02-29 24:00:00", false},
        {SQL_TYPE_TIMESTAMP, "2024-02-29 13:05:09 ", false},
        {SQL_TYPE_TIMESTAMP, "2024-02-29", false},
        {SQL_VARBINARY, "", true},                   {SQL_VARBINARY, "00ff", true},
        {SQL_VARBINARY, "00FF", false},              {SQL_VARBINARY, "0", false},
        {SQL_WVARCHAR, std::string("a\0b", 3), true},
        {SQL_WVARCHAR, "\xC3", false},              {SQL_WVARCHAR, "\xED\xA0\x80", false},
    };
    for (const FormCase& c : cases) {
        const ColumnInfo info = column("c", c.type, "t");
        const RecordValue value = text(c.text);
        // formFault gives nothing when the text fits the form. Its verdict must match
        // BoundParameters::add, which throws std::invalid_argument on refusal.
        EXPECT_EQ(!formFault(value, info), c.accepted) << c.type << " '" << c.text << "'";
        // A fresh parameter set for each case, so an earlier add cannot affect a later one.
        BoundParameters parameters;
        if (c.accepted) {
            EXPECT_NO_THROW(parameters.add(value, info)) << c.type << " '" << c.text << "'";
        } else {
            EXPECT_THROW(parameters.add(value, info), std::invalid_argument) << c.type << " '" << c.text << "'";
        }
        // Whatever the type, NULL passes both checks here, since this column has key position 0
        // and so is nullable.
        EXPECT_FALSE(formFault(kNull, info));
        EXPECT_NO_THROW(parameters.add(kNull, info));
    }
}

}  // namespace
