#include "UndoFile.h"

#include "platform/File.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace editdb::host {
namespace {

constexpr std::string_view kFirstLine = "editdb-host undo file 1\n";

}  // namespace

void writeUndoFile(const std::string& path, const std::string& changeset) {
    const std::string error = platform::writeNewFileDurably(path, {kFirstLine, changeset});
    if (!error.empty()) throw UndoFileError("cannot write the undo file '" + path + "': " + error);
}

std::string readUndoFile(const std::string& path) {
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) throw UndoFileError("cannot read the undo file '" + path + "': " + std::strerror(errno));
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw UndoFileError("cannot read the undo file '" + path + "': " + std::strerror(errno));
    if (content.compare(0, kFirstLine.size(), kFirstLine) != 0)
        throw UndoFileError("'" + path + "' is not an undo file of editdb-host");
    return content.substr(kFirstLine.size());
}

}  // namespace editdb::host
