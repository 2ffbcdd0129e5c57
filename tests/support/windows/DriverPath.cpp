#include "../TestSupport.h"

#include <windows.h>

namespace testsupport {
namespace {

// Wine's kernel32 translates between Windows and Unix file names; on
// Windows itself the functions are not there, and the paths are the
// drivers' own.
template <typename Function>
Function wineFunction(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

}  // namespace

std::string driverPath(const std::filesystem::path& path) {
    const auto unixFileName = wineFunction<char*(__cdecl*)(const wchar_t*)>("wine_get_unix_file_name");
    char* unixPath = unixFileName ? unixFileName(path.wstring().c_str()) : nullptr;
    if (!unixPath) return path.u8string();
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

std::filesystem::path pathOfDriverPath(const std::string& driverPath) {
    const auto dosFileName = wineFunction<wchar_t*(__cdecl*)(const char*)>("wine_get_dos_file_name");
    wchar_t* dosPath = dosFileName ? dosFileName(driverPath.c_str()) : nullptr;
    if (!dosPath) return std::filesystem::u8path(driverPath);
    std::filesystem::path result = dosPath;
    HeapFree(GetProcessHeap(), 0, dosPath);
    return result;
}

}  // namespace testsupport
