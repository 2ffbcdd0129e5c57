#pragma once

// Where the running program's own file is: /proc/self/exe on Linux,
// GetModuleFileNameW on Windows. One file of each system's calls, in
// posix/ and windows/.

#include <string>

namespace editdb::host::platform {

// The absolute path (UTF-8) of the program's executable file, symbolic
// links resolved; empty when the system does not say.
std::string executablePath();

}  // namespace editdb::host::platform
