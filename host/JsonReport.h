#pragma once

#include "Report.h"
#include "UndoFile.h"

#include <ostream>

namespace editdb::host {

// The whole report as one JSON document, for a script to read: the same
// facts as the printed report, every row of the record included, statement
// texts exactly as received, the connection with its secrets hidden, and
// the exit status. The README describes its shape.
void printJson(std::ostream& out, const Report& report, int exitStatus);

// What the undo file `path` holds, as one JSON document: its format, its
// origin (null for format 1), its tables and every row it restores.
void printUndoJson(std::ostream& out, const std::string& path, const UndoFile& file);

}  // namespace editdb::host
