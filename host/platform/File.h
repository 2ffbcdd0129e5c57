#pragma once

// Writing a file that must survive a crash the moment the call returns.
// One file of each system's calls, in posix/ and windows/.

#include <initializer_list>
#include <string>
#include <string_view>

namespace editdb::host::platform {

// Creates the file `path` (UTF-8), which must not exist yet, readable by its
// owner alone; writes `parts` one after the other; and flushes the file, and
// the folder's entry for it, to the disk. Returns an empty string on
// success, else the system's reason, having removed what it wrote.
std::string writeNewFileDurably(const std::string& path, std::initializer_list<std::string_view> parts);

}  // namespace editdb::host::platform
