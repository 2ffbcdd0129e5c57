#pragma once

#include <editdb/dataaccess/NonTransactionalTable.h>

#include <string>
#include <string_view>
#include <vector>

namespace editdb::host {

// Which of `tables` the statement text names: each word of the text, bare
// (GZS007) or quoted ([x], `x`, "x"), against each table's name, without
// regard to ASCII case, as MariaDB may compare table names. A name in a
// string literal ('x') is no table. Errs towards naming a table: a column
// or an alias spelt as a table counts too. Returns them in `tables`' order.
std::vector<dataaccess::NonTransactionalTable> namedTables(std::u16string_view statement,
                                                           const std::vector<dataaccess::NonTransactionalTable>& tables);

}  // namespace editdb::host
