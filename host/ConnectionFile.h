#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace editdb::host {

// The most a connection file's first line may take, its line end included:
// a connection string is one short line, and a file that does not end one
// within this is not a connection file (a device, a log, a binary).
inline constexpr std::size_t kConnectionFileLimit = 64 * 1024;

// The connection string in `head`, the start of the connection file
// `path` ("-": standard input) as read: its first line, up to and with its
// LF, or all of it when it has none, and at most one byte beyond
// kConnectionFileLimit. Drops a CR before the LF and a leading UTF-8
// byte-order mark. Throws UsageError, naming the file and the fault, for
// nothing at all, a first line that is empty, too long, or holds a NUL
// byte (which would cut the string short where the database reads it).
std::string connectionStringIn(std::string_view head, const std::string& path);

// Reads the head of the connection file `path` ("-": standard input) and
// returns connectionStringIn of it; nothing beyond the first line is read.
// Throws UsageError when the file cannot be read, or its content is
// refused.
std::string readConnectionFile(const std::string& path);

}  // namespace editdb::host
