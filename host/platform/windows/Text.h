#pragma once

// UTF-8 inside, UTF-16 at the Windows calls.

#include <windows.h>

#include <string>

namespace editdb::host::platform {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
// The system's text for an error code from GetLastError.
std::string systemMessage(DWORD error);

}  // namespace editdb::host::platform
