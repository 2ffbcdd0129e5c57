#include "../ExecutablePath.h"

#include "Text.h"

#include <windows.h>

#include <vector>

namespace editdb::host::platform {

// GetModuleFileNameW(nullptr) names the process's own .exe; it returns the
// buffer's size when the path did not fit, and then the call is repeated
// with a larger one.
std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return narrow(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace editdb::host::platform
