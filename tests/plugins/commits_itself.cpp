// A plug-in that misbehaves: it flags the 'A' rows and then ends the host's
// transaction itself, committing them, where a plug-in should leave the
// transaction to its host.

#include <editdb.h>

#include <editdb/dataaccess/DbConnection.h>

void Exec_EditDb(dataaccess::DbConnection* connection, const char* /*text*/, std::int32_t /*value*/) {
    connection->Execute(u" update GZS007 set SSSS014=-1 where GZS007004='A'");
    connection->CommitTrans();
}
