/*
 * Opens a session for a parsed connection string: the string is checked as well formed first, then
 * its provider picks the session type, and a provider this build lacks reaches the throw below.
 */
#include "Session.h"

#include "editdb/dataaccess/ConnectionStringError.h"
#include "editdb/dataaccess/ParsedConnectionString.h"
#include "sqlite/SqliteSession.h"
#if EDITDB_WITH_ODBC
#include "odbc/OdbcSession.h"
#endif

namespace dataaccess::detail {

std::unique_ptr<Session> openSession(const ParsedConnectionString& connectionString) {
    connectionString.checkWellFormed();
    switch (connectionString.provider()) {
    case ParsedConnectionString::Provider::Sqlite:
        return SqliteSession::open(connectionString);
    case ParsedConnectionString::Provider::Odbc:
#if EDITDB_WITH_ODBC
        return OdbcSession::open(connectionString);
#else
        // Without ODBC support the case breaks out to that throw rather than failing to compile.
        break;
#endif
    }
    throw ConnectionStringError("this build has no provider for " + connectionString.redacted());
}

}  // namespace dataaccess::detail
