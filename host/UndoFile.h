#pragma once

#include <stdexcept>
#include <string>

namespace editdb::host {

// A file that is not an undo file, or cannot be read as one.
class UndoFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An undo file is a line that names it, then the changeset that undoes a
// correction, as SQLite's session extension writes one.
//
// Writes `changeset` to the new file `path` and flushes it, and the folder's
// entry for it, to the disk before returning: the correction is committed
// only once its way back cannot be lost. Never overwrites: a file already
// there fails the call. A failure removes what was written. Throws
// UndoFileError.
void writeUndoFile(const std::string& path, const std::string& changeset);

// The changeset of the undo file `path`. Throws UndoFileError.
std::string readUndoFile(const std::string& path);

}  // namespace editdb::host
