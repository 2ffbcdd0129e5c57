#pragma once

// Files the host creates and must be able to trust: created anew, readable
// by their owner alone, on the disk before the call returns, and told
// apart from every other file whatever their names' spelling. One file of
// each system's calls, in posix/ and windows/.

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace editdb::host::platform {

// Creates the file `path` (UTF-8), which must not exist yet, readable by its
// owner alone; calls `created`, if given, once it is there; writes `parts`
// one after the other; and flushes the file, and the folder's entry for
// it, to the disk. Returns an empty string on success, else the system's
// reason, having removed what it wrote.
std::string writeNewFileDurably(const std::string& path, std::initializer_list<std::string_view> parts,
                                const std::function<void()>& created = {});

// Creates the empty file `path`, which must not exist yet, readable and
// writable by its owner alone (mode 0600; on Windows an access list that
// names the current user alone and inherits nothing). Returns an empty
// string on success, else the system's reason.
std::string createNewFile(const std::string& path);

// Flushes the file `path`, and the folder's entry for it, to the disk.
// Returns an empty string on success, else the system's reason.
std::string flushToDisk(const std::string& path);

// What tells the file at `path` apart from every other on the machine,
// whatever the path's spelling ("device:inode"; on Windows the volume's
// serial number and the file's index); empty when there is no such file
// or the system cannot tell.
std::string fileIdentity(const std::string& path);

// Whether two names, or two parts of names, are the same as the file system
// compares names: exactly on POSIX, ignoring case on Windows.
bool sameFileName(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace editdb::host::platform
