#include "../File.h"

#include "Text.h"

#include <windows.h>

namespace editdb::host::platform {

// CREATE_NEW fails on a file already there; FlushFileBuffers writes the
// file's data and its entry through to the disk, which NTFS keeps together.
std::string writeNewFileDurably(const std::string& path, std::initializer_list<std::string_view> parts) {
    const std::wstring wide = widen(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return systemMessage(GetLastError());
    bool written = true;
    for (std::string_view part : parts) {
        while (written && !part.empty()) {
            DWORD done = 0;
            const DWORD chunk = part.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(part.size());
            written = WriteFile(file, part.data(), chunk, &done, nullptr) != 0 && done > 0;
            part.remove_prefix(done);
        }
    }
    written = written && FlushFileBuffers(file) != 0;
    const DWORD error = GetLastError();
    written = CloseHandle(file) != 0 && written;
    if (written) return std::string();
    DeleteFileW(wide.c_str());
    return systemMessage(error);
}

}  // namespace editdb::host::platform
