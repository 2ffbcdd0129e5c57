#include "../TestSupport.h"

#include <windows.h>

#include <cstdlib>
#include <memory>

namespace testsupport {

// Wine's kernel32 names the Unix file behind a Windows path; on Windows
// itself the function is not there, and the path is the drivers' own.
std::string driverPath(const std::filesystem::path& path) {
    using UnixFileName = char*(__cdecl*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return path.u8string();
    char* unixPath = unixFileName(path.wstring().c_str());
    if (!unixPath) return path.u8string();
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

}  // namespace testsupport
