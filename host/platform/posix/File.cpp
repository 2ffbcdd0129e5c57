/*
 * Implements the POSIX side of the host's trusted files: created exclusively with mode 0600,
 * written whole, then flushed with fsync both for the file and for its folder so the new name
 * survives a crash. Descriptor closes on scope exit, but writers call close() themselves so that a
 * failed close counts as a failed write. fileIdentity names a file by device and inode.
 */
#include "../File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace editdb::host::platform {
namespace {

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
        // Cleared before closing so the destructor never closes the same number a second time.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take fewer bytes than asked, so it loops on the rest; EINTR retries, and a return of 0
// is a failure rather than an endless loop.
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
    // absolute() makes a bare file name's folder the working directory instead of an empty path.
    const std::string folder = std::filesystem::absolute(path).parent_path().string();
    const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return directory.get() >= 0 && ::fsync(directory.get()) == 0;
}

}  // namespace

std::string writeNewFileDurably(const std::string& path, std::initializer_list<std::string_view> parts,
                                const std::function<void()>& created) {
    // O_CREAT with O_EXCL fails on any existing entry at `path`, a symbolic link included; the
    // 0600 is further narrowed by the umask.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0) return std::strerror(errno);
    if (created) created();
    bool written = true;
    // The && stops writing at the first failed part.
    for (std::string_view part : parts) written = written && writeAll(file.get(), part);
    written = written && ::fsync(file.get()) == 0 && file.close() && syncFolderOf(path);
    if (written) return std::string();
    // Saved before unlink, which can overwrite errno.
    const int error = errno;
    ::unlink(path.c_str());
    return std::strerror(error);
}

std::string createNewFile(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (file.get() < 0 || !file.close()) return std::strerror(errno);
    return std::string();
}

std::string flushToDisk(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0 || ::fsync(file.get()) != 0 || !file.close() || !syncFolderOf(path)) return std::strerror(errno);
    return std::string();
}

std::string fileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::string();
    // stat follows symbolic links, so every spelling of a path to one file gives the same
    // "device:inode".
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

}  // namespace editdb::host::platform
