#pragma once

#include <editdb/dataaccess/DbConnection.h>
#include <editdb/dataaccess/NonTransactionalTable.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace editdb::host {

// Whether the host's rollback can be trusted on one connection: asked once
// the connection is open and before its transaction begins, told each
// statement before it is sent, and asked after the rollback what stayed.
class RollbackCheck {
public:
    // Asks `connection`, open and outside a transaction, whether it can roll
    // back, and which of its tables a rollback does not reach. Throws
    // RollbackRefusal where it cannot roll back at all; `purpose` names what
    // needs the rollback ("a dry run"). With `refuseTables`, a statement that
    // names such a table is refused before it is sent.
    RollbackCheck(dataaccess::DbConnection& connection, std::string purpose, bool refuseTables);
    // For a run without a transaction, which relies on no rollback: only
    // notes the tables without transactions that statements name.
    explicit RollbackCheck(dataaccess::DbConnection& connection);

    // Before `statement` is sent: throws RollbackRefusal for one that names
    // a table a rollback does not reach, where those are refused; otherwise
    // notes such tables for whatStayed(), and answers whether it named one
    // that no statement before it did.
    bool beforeStatement(std::u16string_view statement);

    // The tables a rollback does not reach that statements named so far,
    // with their engines ("GZS007 (MyISAM)"); empty if none.
    std::string tablesNamed() const;
    // Whether the last statement told to beforeStatement() named such a
    // table, and those it named.
    bool lastStatementNamedOne() const { return !namedLast_.empty(); }
    std::string tablesNamedLast() const;

    // After a rollback that succeeded: what the database says stayed
    // changed, in words for the outcome ("GZS007 (MyISAM) stayed changed:
    // its engine cannot roll back"); nothing where it says nothing of it.
    std::optional<std::string> whatStayed() const;

private:
    dataaccess::DbConnection& connection_;
    std::string purpose_;
    bool refuseTables_;
    std::vector<dataaccess::NonTransactionalTable> tables_;  // the database's, that a rollback does not reach
    std::vector<dataaccess::NonTransactionalTable> named_;   // those of them that a statement sent named
    std::vector<dataaccess::NonTransactionalTable> namedLast_;  // those the last statement named
};

}  // namespace editdb::host
