/*
 * Tracks, for one connection, whether the host's rollback undoes everything. The three-argument
 * constructor refuses where rollbackObstacle() gives a reason, then reads nonTransactionalTables()
 * once. beforeStatement() matches each statement against those tables with namedTables(), refusing
 * or noting the tables it finds. After the rollback, whatStayed() combines the noted tables with
 * the database's rollbackWarnings().
 */
#include "RollbackCheck.h"

#include "NamedTables.h"
#include "RollbackRefusal.h"

#include <algorithm>

namespace editdb::host {
namespace {

std::string describe(const dataaccess::NonTransactionalTable& table) { return table.name + " (" + table.engine + ")"; }

// "A (MyISAM)", "A (MyISAM) and B (Aria)", "A (MyISAM), B (Aria) and C (CSV)".
std::string listed(const std::vector<dataaccess::NonTransactionalTable>& tables) {
    std::string names;
    // An empty list gives an empty string, which is how tablesNamed() reports no tables.
    for (std::size_t i = 0; i < tables.size(); ++i)
        names += (i == 0 ? "" : i + 1 == tables.size() ? " and " : ", ") + describe(tables[i]);
    return names;
}

}  // namespace

RollbackCheck::RollbackCheck(dataaccess::DbConnection& connection, std::string purpose, bool refuseTables)
    : connection_(connection), purpose_(std::move(purpose)), refuseTables_(refuseTables) {
    // Checked first, so a connection that cannot roll back at all is refused before its tables are
    // read.
    if (const std::optional<std::string> obstacle = connection_.rollbackObstacle())
        throw RollbackRefusal(purpose_ + " needs a rollback, and this connection cannot roll back: " + *obstacle);
    tables_ = connection_.nonTransactionalTables();
}

RollbackCheck::RollbackCheck(dataaccess::DbConnection& connection)
    : connection_(connection), refuseTables_(false), tables_(connection_.nonTransactionalTables()) {}

bool RollbackCheck::beforeStatement(std::u16string_view statement) {
    const std::size_t before = named_.size();
    // Replaced on every call, so namedLast_ holds only the latest statement's tables, and is empty
    // after one that names none.
    namedLast_ = namedTables(statement, tables_);
    for (const dataaccess::NonTransactionalTable& table : namedLast_) {
        // Refusal throws at the first table found, before it is noted, so named_ stays empty in
        // that mode.
        if (refuseTables_)
            throw RollbackRefusal(purpose_ + " needs a rollback, and the table " + describe(table) +
                                  " cannot roll back: the statement that names it was not sent");
        // Duplicates are judged by name only.
        const bool known = std::any_of(named_.begin(), named_.end(), [&](const dataaccess::NonTransactionalTable& n) {
            return n.name == table.name;
        });
        if (!known) named_.push_back(table);
    }
    // True only when this statement added a table no earlier statement named.
    return named_.size() > before;
}

std::string RollbackCheck::tablesNamed() const { return listed(named_); }

std::string RollbackCheck::tablesNamedLast() const { return listed(namedLast_); }

// The database's word decides: a table named but left unchanged (an update
// that matched no row) gives no warning, and none stayed changed.
std::optional<std::string> RollbackCheck::whatStayed() const {
    const std::vector<dataaccess::Diagnostic> warnings = connection_.rollbackWarnings();
    // Without warnings nothing is reported, even when tables were named.
    if (warnings.empty()) return std::nullopt;
    // Named tables are blamed in preference to the warnings' own text.
    if (!named_.empty())
        return listed(named_) + (named_.size() == 1 ? " stayed changed: its engine cannot roll back"
                                                    : " stayed changed: their engines cannot roll back");
    std::string said;
    // Otherwise the messages are joined with "; ", and each carries its native code in parentheses
    // when that code is not 0.
    for (const dataaccess::Diagnostic& warning : warnings)
        said += (said.empty() ? "" : "; ") + warning.message +
                (warning.nativeCode != 0 ? " (" + std::to_string(warning.nativeCode) + ")" : "");
    return "something stayed changed, as the database says: " + said;
}

}  // namespace editdb::host
