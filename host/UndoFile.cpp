#include "UndoFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace editdb::host {
namespace {

constexpr std::string_view kFirstLine = "editdb-host undo file 1\n";

// A file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now, where a failure to close is a failure to write.
    bool close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A new file's name is on the disk once its folder is flushed as well.
bool syncFolderOf(const std::string& path) {
    const std::string folder = std::filesystem::absolute(path).parent_path().string();
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.get() >= 0 && ::fsync(directory.get()) == 0;
}

[[noreturn]] void fail(const std::string& path, int error) {
    throw UndoFileError("cannot write the undo file '" + path + "': " + std::strerror(error));
}

}  // namespace

void writeUndoFile(const std::string& path, const std::string& changeset) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) fail(path, errno);
    const bool written = writeAll(file.get(), kFirstLine) && writeAll(file.get(), changeset) &&
                         ::fsync(file.get()) == 0 && file.close() && syncFolderOf(path);
    if (!written) {
        const int error = errno;
        ::unlink(path.c_str());
        fail(path, error);
    }
}

std::string readUndoFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw UndoFileError("cannot read the undo file '" + path + "': " + std::strerror(errno));
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw UndoFileError("cannot read the undo file '" + path + "': " + std::strerror(errno));
    if (content.compare(0, kFirstLine.size(), kFirstLine) != 0)
        throw UndoFileError("'" + path + "' is not an undo file of editdb-host");
    return content.substr(kFirstLine.size());
}

}  // namespace editdb::host
