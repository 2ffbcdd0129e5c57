#include "../Library.h"

#include "Text.h"

#include <windows.h>

namespace editdb::host::platform {

// LoadLibraryExW with the altered search order looks for the plug-in's own
// DLLs (the data-access library, SQLite) in the plug-in's folder first, as
// a run path does on Linux. The path is made absolute: a bare name would
// otherwise be searched for along PATH.
void* openLibrary(const std::string& path, std::string& error) {
    const std::wstring wide = widen(path);
    wchar_t absolute[MAX_PATH * 4];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, absolute, nullptr);
    const std::wstring where = length > 0 && length < MAX_PATH * 4 ? std::wstring(absolute, length) : wide;
    HMODULE library = LoadLibraryExW(where.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) error = systemMessage(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) noexcept { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace editdb::host::platform
