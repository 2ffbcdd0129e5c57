#pragma once

#include <string>

namespace editdb::host {

// Refuses, with UsageError, a name under which the host is to create a
// file for `option` ("--backup", "--undo-file"): none at all, ":memory:",
// a file already there (never overwritten), and with `databasePath` (an
// SQLite database's file, or empty) the database itself, whatever the
// spelling, and the files SQLite keeps beside it (its -journal, -wal and
// -shm), which SQLite would take for its own.
void checkNewFileName(const std::string& option, const std::string& name, const std::string& databasePath);

// Refuses, with UsageError, an undo file and a backup that are one file
// under two spellings ("x" and "./x"), which neither exists yet to tell by.
void checkNewFilesDiffer(const std::string& undoFile, const std::string& backupFile);

}  // namespace editdb::host
