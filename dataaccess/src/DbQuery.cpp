/*
 * Binds a query's statement lines to one connection and opens them as a cursor through it.
 * Connection() keeps the binding and the connection's list of attached queries in step, closing
 * any cursor first. Open() joins the lines into one text and asks the connection for a cursor,
 * which is kept until Close(). A query is active exactly while it holds a cursor.
 */
#include "editdb/dataaccess/DbQuery.h"

#include "Session.h"
#include "editdb/dataaccess/DbConnection.h"

#include <memory>
#include <stdexcept>

namespace dataaccess {

struct DbQuery::Impl {
    DbConnection* connection = nullptr;
    std::vector<std::u16string> sql;
    std::unique_ptr<detail::Cursor> cursor;
};

DbQuery::DbQuery() : impl_(new Impl) {}

DbQuery::~DbQuery() {
    Connection(nullptr);  // closes first; detaching cannot throw
    delete impl_;
}

// Binding again to the same connection does nothing, and any open cursor stays open.
void DbQuery::Connection(DbConnection* connection) {
    if (connection == impl_->connection) return;
    Close();
    if (impl_->connection) impl_->connection->detach(this);
    impl_->connection = nullptr;
    if (connection) {
        connection->attach(this);
        impl_->connection = connection;
    }
}

DbConnection* DbQuery::Connection() const noexcept { return impl_->connection; }

std::vector<std::u16string>& DbQuery::SQL() noexcept { return impl_->sql; }

const std::vector<std::u16string>& DbQuery::SQL() const noexcept { return impl_->sql; }

void DbQuery::Open() {
    // Edits to SQL() made while active take effect only after Close() and a new Open().
    if (Active()) return;
    if (!impl_->connection) throw std::logic_error("DbQuery::Open: the query has no connection");
    impl_->cursor = impl_->connection->openCursor(commandText());
}

void DbQuery::Close() noexcept { impl_->cursor.reset(); }

bool DbQuery::Active() const noexcept { return impl_->cursor != nullptr; }

// A query never opened, or closed since, counts as empty.
bool DbQuery::IsEmpty() const noexcept { return !impl_->cursor || impl_->cursor->isEmpty(); }

// Every line reaches the database followed by CR LF, the last one included.
std::u16string DbQuery::commandText() const {
    std::u16string text;
    for (const std::u16string& line : impl_->sql) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

}  // namespace dataaccess
