#pragma once

// Values as the change record keeps them over ODBC: exact, in one fixed text
// form per type, read with the C type that loses nothing, and bound back as
// typed parameters (the driver converting by ODBC's rules) rather than as
// strings the server would read by its own settings.

#include "OdbcCatalog.h"
#include "OdbcHandles.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dataaccess::detail::odbc {

// NULL apart from every text, the empty one included. The forms:
//   integers, BIT        decimal digits: -12, 0, 1
//   DECIMAL, NUMERIC     as the server writes it, every scale digit: 123.4500
//   REAL, FLOAT, DOUBLE  the shortest decimal that reads back to the same
//                        float (REAL) or double: 0.1, 1e+300, inf
//   DATE                 2024-02-29
//   TIME                 13:05:09, -838:59:59.000001: as the server writes
//                        it, with the fraction digits it keeps
//   TIMESTAMP            2024-02-29 13:05:09.123456, likewise (and an offset
//                        where the type has one: +01:00)
//   binary               lowercase hex, two digits per byte: 00ff
//   character, GUID      UTF-8, trailing spaces and case as stored
struct RecordValue {
    bool isNull = true;
    std::string text;
    bool operator==(const RecordValue& other) const noexcept { return isNull == other.isNull && text == other.text; }
    bool operator!=(const RecordValue& other) const noexcept { return !(*this == other); }
};

// What is wrong with `value` as a value of `info`'s type ("is not a date
// (YYYY-MM-DD)"), or nothing where it has the type's form. NULL has every
// type's.
std::optional<std::string> formFault(const RecordValue& value, const ColumnInfo& info);

// Column `column` (from 1) of the current row of `statement`, in its form
// for `info`'s type, read with SQLGetData (a long value piece by piece).
// Throws DatabaseError naming `sql`, also for a value the driver hands on
// that is not of its type's form (SQLite keeps any value in any column):
// refused rather than read as something it is not.
RecordValue readValue(const Statement& statement, SQLUSMALLINT column, const ColumnInfo& info,
                      std::u16string_view sql);

// The value as an SQL literal for people to read in a report: 12, 1.5,
// 'it''s', x'00ff', NULL, '2024-02-29 13:05:09'; a text holding a NUL or
// not UTF-8 as its bytes, x'610062'.
std::string displayLiteral(const RecordValue& value, const ColumnInfo& info);

// Parameters bound to a statement with SQLBindParameter, each with its
// column's SQL type (integers as SQL_C_SBIGINT or SQL_C_UBIGINT, floats as
// SQL_C_DOUBLE or SQL_C_FLOAT, decimals and date-times as their text typed SQL_DECIMAL,
// SQL_TYPE_TIMESTAMP... for the driver to convert by ODBC's rules, binary
// as bytes, text as UTF-16), the buffers kept alive here for as long
// as the statement runs. Throws std::invalid_argument for a text that is
// not of its type's form (a damaged record).
class BoundParameters {
public:
    BoundParameters();
    ~BoundParameters();
    BoundParameters(const BoundParameters&) = delete;
    BoundParameters& operator=(const BoundParameters&) = delete;

    // Adds the next parameter, numbered from 1 in the order added.
    void add(const RecordValue& value, const ColumnInfo& info);
    // Binds them all to `statement`; throws DatabaseError naming `sql`.
    void bindTo(const Statement& statement, std::u16string_view sql);
    void clear() noexcept;

private:
    struct Parameter;
    std::vector<std::unique_ptr<Parameter>> parameters_;
};

}  // namespace dataaccess::detail::odbc
