#pragma once

#include "editdb/dataaccess/Export.h"

#include <string>
#include <vector>

namespace dataaccess {

class DbConnection;

// A query on a connection, in the role of the host application's query
// component. Its SQL is held as lines; the database receives each line
// followed by CR LF.
//
// Open reads only as far as it must to know whether a row exists, and then
// lets go of the database, so that the connection is free for other
// statements while the query itself stays open.
class DATAACCESS_API DbQuery {
public:
    DbQuery();  // no owner: whoever makes it destroys it
    // Closes the query and detaches it from its connection. Never throws.
    ~DbQuery();

    DbQuery(const DbQuery&) = delete;
    DbQuery& operator=(const DbQuery&) = delete;

    // Binds the query to a connection (nullptr unbinds it); the connection
    // then counts it among its queries. Closes the query first.
    void Connection(DbConnection* connection);
    DbConnection* Connection() const noexcept;

    // The query's lines. They are read when the query opens: editing them
    // while it is open changes nothing until it is closed and opened again.
    std::vector<std::u16string>& SQL() noexcept;
    const std::vector<std::u16string>& SQL() const noexcept;

    // Runs the query on its connection, opening the connection first when it
    // is closed. Throws std::logic_error without a connection, DatabaseError
    // when the database refuses the query, and DatabaseError before it runs
    // when its text holds more than one statement (SQLSTATE 42000; a
    // semicolon, white space and comments may follow the one) or a NUL
    // (22021). Does nothing when already open.
    void Open();
    void Close() noexcept;
    bool Active() const noexcept;

    // Whether the open query holds no record; a closed query holds none.
    bool IsEmpty() const noexcept;

private:
    std::u16string commandText() const;

    // Its layout is part of every plug-in that holds a query by value: all
    // state sits behind this one pointer, and no member function reading it
    // is inline. A raw pointer, owned and deleted by the destructor, because
    // even std::unique_ptr would put a standard-library type in the layout.
    struct Impl;
    Impl* impl_;
};

}  // namespace dataaccess
