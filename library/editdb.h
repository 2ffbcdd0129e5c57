#pragma once

// The plug-in's one entry point, as the host application sees it.

#include <cstdint>

namespace dataaccess {
class DbConnection;
}

// The export is a C function with the C calling convention (__cdecl on
// 32-bit Windows, the one convention elsewhere), exported under its plain
// name "Exec_EditDb". The plug-in exports it; a host that includes this
// header only looks it up.
#if defined(_WIN32)
#define EDITDB_CALL __cdecl
#if defined(EDITDB_BUILDING_PLUGIN)
#define EDITDB_EXPORT __declspec(dllexport)
#else
#define EDITDB_EXPORT
#endif
#else
#define EDITDB_CALL
#define EDITDB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Applies the plug-in's correction through the host's open connection.
//
// `connection` stays the host's: it is neither opened, closed, committed nor
// kept (it opens itself at the first statement if it is closed). `text` and
// `value` are accepted for the host's calling convention and never read.
// Returns normally on success; any failure is thrown to the caller as it was
// raised (dataaccess::DatabaseError for what the database refuses), after
// everything the call created has been released. A null connection throws
// std::invalid_argument before anything runs.
EDITDB_EXPORT void EDITDB_CALL Exec_EditDb(dataaccess::DbConnection* connection, const char* text, std::int32_t value);

}

// The export's type, for a host that looks it up by name.
using ExecEditDbFunction = void(EDITDB_CALL*)(dataaccess::DbConnection*, const char*, std::int32_t);
