# SQLite for the Windows builds: sqlite3.dll compiled from the amalgamation
# that scripts/sqlite-source.sh makes from Debian's own source package, with
# the options Debian's libsqlite3 is built with (its debian/rules), so that
# Windows runs the very SQLite that Linux does. The target takes the name
# that find_package(SQLite3) gives on Linux.
set(EDITDB_SQLITE_SOURCE_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h (made by scripts/sqlite-source.sh)")
if(NOT EXISTS "${EDITDB_SQLITE_SOURCE_DIR}/sqlite3.c" OR NOT EXISTS "${EDITDB_SQLITE_SOURCE_DIR}/sqlite3.h")
  message(FATAL_ERROR "EDITDB_SQLITE_SOURCE_DIR must hold sqlite3.c and sqlite3.h: run scripts/sqlite-source.sh DIR")
endif()

enable_language(C)
add_library(sqlite3 SHARED ${EDITDB_SQLITE_SOURCE_DIR}/sqlite3.c)
add_library(SQLite::SQLite3 ALIAS sqlite3)
set_target_properties(sqlite3 PROPERTIES PREFIX "")
target_include_directories(sqlite3 PUBLIC $<BUILD_INTERFACE:${EDITDB_SQLITE_SOURCE_DIR}>)
target_compile_definitions(sqlite3
  PRIVATE
    "SQLITE_API=__declspec(dllexport)"
    SQLITE_SECURE_DELETE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS
    SQLITE_ENABLE_RTREE=1 SQLITE_SOUNDEX=1 SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_OMIT_LOOKASIDE=1
    SQLITE_ENABLE_DBSTAT_VTAB SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1
    SQLITE_ENABLE_LOAD_EXTENSION SQLITE_ENABLE_JSON1 SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_THREADSAFE=1
    SQLITE_ENABLE_FTS3_TOKENIZER=1 SQLITE_USE_URI=1 SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_ENABLE_PREUPDATE_HOOK
    SQLITE_ENABLE_SESSION SQLITE_ENABLE_STMTVTAB SQLITE_MAX_VARIABLE_NUMBER=250000
  INTERFACE
    "SQLITE_API=__declspec(dllimport)")
