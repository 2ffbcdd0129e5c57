#pragma once

// The two operations the correction performs on the host's connection.
// Statements are built as single-byte text and widened to UTF-16 here, at
// the edge of the data-access layer.

#include <editdb/dataaccess/DbQuery.h>

#include <string>

namespace dataaccess {
class DbConnection;
}

namespace editdb {

// Runs `statement` on the connection as plain text and waits until it has
// finished; what it returns is not read. Opens a closed connection first.
void runStatement(dataaccess::DbConnection& connection, const std::string& statement);

// A query made for one probe: bound to the connection on construction,
// opened by open(), and closed and unbound from the connection on
// destruction, whichever way the scope is left.
class ProbeQuery {
public:
    explicit ProbeQuery(dataaccess::DbConnection& connection);

    ProbeQuery(const ProbeQuery&) = delete;
    ProbeQuery& operator=(const ProbeQuery&) = delete;

    // Sets `statement` as the query's only line and opens it. The query
    // stays open until destroyed.
    void open(const std::string& statement);
    // Whether the open query holds at least one record.
    bool foundRow() const noexcept { return !query_.IsEmpty(); }

private:
    dataaccess::DbQuery query_;
};

// Widens single-byte text to UTF-16, each byte to the code point of the
// same value (the Latin-1 code page); the correction's ASCII statements
// come out as they went in.
std::u16string widenLatin1(const std::string& text);

}  // namespace editdb
