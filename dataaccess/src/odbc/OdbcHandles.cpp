/*
 * Wraps the ODBC calls the provider makes: allocating and freeing the environment, connection and
 * statement handles, turning a failed call's diagnostic records into a DatabaseError, and reading
 * text back as UTF-16 and handing it on as UTF-8. Each handle is allocated on its parent's handle,
 * so a failed allocation reports the parent's records, as the child does not exist yet. Results
 * flow from executeDirect to fetchTextRows, which calls columnText for each column of each fetched
 * row and then closes the cursor.
 */
#include "OdbcHandles.h"

#include "../StatementText.h"

#include "editdb/dataaccess/Utf16.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace dataaccess::detail::odbc {
namespace {

// Reads record `number` from `handle`, or nothing once the records run out.
// A message longer than the first buffer is read again, whole.
std::optional<Diagnostic> diagnosticRecord(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT number) {
    std::u16string state(6, u'\0');  // five characters and the terminator
    std::u16string message(512, u'\0');
    SQLINTEGER nativeCode = 0;
    SQLSMALLINT length = 0;
    auto read = [&] {
        return SQLGetDiagRecW(handleType, handle, number, wide(state), &nativeCode, wide(message),
                              static_cast<SQLSMALLINT>(message.size()), &length);
    };
    SQLRETURN rc = read();
    // The returned length counts the whole message without its terminator, so a length at or past
    // the buffer's size means it was cut. A 600-character message against 512 units is read again
    // into 601 units. The buffer is capped at 32767, the most BufferLength can state.
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
        constexpr std::size_t kLargest = std::numeric_limits<SQLSMALLINT>::max();  // what BufferLength can say
        message.assign(std::min(static_cast<std::size_t>(length) + 1, kLargest), u'\0');
        rc = read();
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return std::nullopt;
    // A message longer than the capped buffer still reports its full length, so the kept part is
    // clamped to the buffer less its terminator. A negative length counts as empty.
    message.resize(std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), message.size() - 1));
    state.resize(5);
    return Diagnostic{toUtf8(state), static_cast<long>(nativeCode), toUtf8(message)};
}

}  // namespace

std::vector<Diagnostic> diagnosticsOf(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc) {
    std::vector<Diagnostic> records;
    if (handle != SQL_NULL_HANDLE) {
        // Records are numbered from 1 and read until diagnosticRecord finds no more. The positive
        // check ends the loop should the counter wrap.
        for (SQLSMALLINT number = 1; number > 0; ++number) {
            std::optional<Diagnostic> record = diagnosticRecord(handleType, handle, number);
            if (!record) break;
            records.push_back(std::move(*record));
        }
    }
    if (records.empty()) {
        const char* text = rc == SQL_INVALID_HANDLE ? "invalid ODBC handle"
                                                    : "the ODBC call failed without a diagnostic record";
        // With no driver record, the return code itself stands in the native-code field.
        records.push_back(Diagnostic{std::string(), rc, text});
    }
    return records;
}

Environment::Environment() {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_);
    // The one failure with no handle to carry its records.
    if (failed(rc))
        throw DatabaseError({Diagnostic{std::string(), rc, "cannot allocate an ODBC environment"}}, std::string());
    // Integer attributes travel in the pointer argument itself, and their length argument is
    // ignored.
    const auto version = reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3));
    const SQLRETURN set = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, version, 0);
    if (failed(set)) {
        std::vector<Diagnostic> records = diagnosticsOf(SQL_HANDLE_ENV, handle_, set);
        // The constructor is throwing, so the destructor will not run; the handle is freed here.
        SQLFreeHandle(SQL_HANDLE_ENV, handle_);
        throw DatabaseError(std::move(records), std::string());
    }
}

Environment::~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, handle_); }

Connection::Connection(std::shared_ptr<const Environment> environment) : environment_(std::move(environment)) {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, environment_->get(), &handle_);
    if (failed(rc)) throw DatabaseError(diagnosticsOf(SQL_HANDLE_ENV, environment_->get(), rc), std::string());
}

// SQLDisconnect refuses (SQLSTATE 25000) while a transaction is open in
// manual-commit mode and then leaves the handle connected, so that it could
// not be freed either: such a transaction is rolled back, never committed,
// and the disconnect tried again.
Connection::~Connection() {
    if (connected_ && failed(SQLDisconnect(handle_))) {
        SQLEndTran(SQL_HANDLE_DBC, handle_, SQL_ROLLBACK);
        SQLDisconnect(handle_);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

SQLRETURN Connection::connect(const std::u16string& connectionString) {
    // The text is copied because wide() needs a mutable string.
    std::u16string text = connectionString;
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(handle_, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()),
                                           nullptr, 0, &completedLength, SQL_DRIVER_NOPROMPT);
    // Whether the destructor must disconnect before it frees the handle.
    connected_ = !failed(rc);
    return rc;
}

SQLRETURN Connection::check(SQLRETURN rc) const {
    if (failed(rc)) throw DatabaseError(diagnosticsOf(SQL_HANDLE_DBC, handle_, rc), std::string());
    return rc;
}

Statement::Statement(std::shared_ptr<const Connection> connection) : connection_(std::move(connection)) {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection_->get(), &handle_);
    if (failed(rc)) throw DatabaseError(diagnosticsOf(SQL_HANDLE_DBC, connection_->get(), rc), std::string());
}

Statement::~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle_); }

SQLRETURN Statement::check(SQLRETURN rc, std::u16string_view sql) const {
    if (failed(rc)) throw DatabaseError(diagnosticsOf(SQL_HANDLE_STMT, handle_, rc), toUtf8(sql));
    return rc;
}

SQLRETURN executeDirect(const Statement& statement, std::u16string_view sql) {
    std::u16string text(sql);
    const auto length = lengthFor<SQLINTEGER>(sql, text.size(), "characters for SQLExecDirectW");
    return statement.check(SQLExecDirectW(statement.get(), wide(text), length), sql);
}

std::string infoText(const Connection& connection, SQLUSMALLINT item) {
    std::u16string text(256, u'\0');
    SQLSMALLINT bytes = 0;
    // Buffer length and returned count are both in bytes, so 256 units give 512 bytes. A name of
    // 10 characters returns 20 bytes, which is 10 units.
    const SQLRETURN rc = SQLGetInfoW(connection.get(), item, text.data(),
                                     static_cast<SQLSMALLINT>(text.size() * sizeof(char16_t)), &bytes);
    if (!SQL_SUCCEEDED(rc)) return std::string();
    const std::size_t units = static_cast<std::size_t>(std::max<SQLSMALLINT>(bytes, 0)) / sizeof(char16_t);
    // A truncated answer reports its full length, so the text is capped at 255 units, the buffer
    // less its terminator.
    text.resize(std::min(text.size() - 1, units));
    return toUtf8(text);
}

std::optional<std::string> columnText(const Statement& statement, SQLUSMALLINT column, std::u16string_view sql) {
    std::u16string value;
    std::u16string chunk(256, u'\0');
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = statement.check(
            SQLGetData(statement.get(), column, SQL_C_WCHAR, chunk.data(),
                       static_cast<SQLLEN>(chunk.size() * sizeof(char16_t)), &indicator),
            sql);
        // SQL_NO_DATA comes once the value has been read to its end.
        if (rc == SQL_NO_DATA) break;
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        // A truncated piece fills the buffer but its terminator.
        const bool truncated =
            indicator == SQL_NO_TOTAL || static_cast<std::size_t>(indicator) >= chunk.size() * sizeof(char16_t);
        // With 512-byte pieces, a 300-unit value first reports 600 bytes. That is cut, so 255
        // units are kept and the call returns SQL_SUCCESS_WITH_INFO. The next call reports 90
        // bytes, keeps 45 units and returns SQL_SUCCESS, 300 units in all.
        const std::size_t units = truncated ? chunk.size() - 1 : static_cast<std::size_t>(indicator) / sizeof(char16_t);
        value.append(chunk.data(), units);
        if (rc == SQL_SUCCESS) break;
    }
    return toUtf8(value);
}

TextRows fetchTextRows(const Statement& statement, std::u16string_view sql) {
    SQLSMALLINT columns = 0;
    statement.check(SQLNumResultCols(statement.get(), &columns), sql);
    TextRows rows;
    // No columns means no result set, so SQLFetch is not called at all. Fetching stops at
    // SQL_NO_DATA, and a failed fetch throws.
    while (columns > 0 && statement.check(SQLFetch(statement.get()), sql) != SQL_NO_DATA) {
        std::vector<std::optional<std::string>> row;
        for (SQLSMALLINT column = 1; column <= columns; ++column)
            row.push_back(columnText(statement, static_cast<SQLUSMALLINT>(column), sql));
        rows.push_back(std::move(row));
    }
    // Closing the cursor lets the statement run another query. A throw above skips it.
    SQLFreeStmt(statement.get(), SQL_CLOSE);
    return rows;
}

}  // namespace dataaccess::detail::odbc
