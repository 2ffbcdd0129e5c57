#pragma once

// Loading a shared library at run time: dlopen on POSIX, LoadLibraryW on
// Windows. One file of each system's calls, in posix/ and windows/.

#include <string>

namespace editdb::host::platform {

// Loads the library at `path` (UTF-8), resolving every symbol now. Returns
// null and sets `error` to the system's reason when it cannot.
void* openLibrary(const std::string& path, std::string& error);
// The address of the exported function `name`, or null.
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library) noexcept;

}  // namespace editdb::host::platform
