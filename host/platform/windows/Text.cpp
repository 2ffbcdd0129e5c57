/*
 * Converts between the program's UTF-8 and the UTF-16 of Windows calls, and turns system error
 * codes into UTF-8 text.
 */
#include "Text.h"

#include <editdb/dataaccess/Utf16.h>

namespace editdb::host::platform {

// Windows's wchar_t is a UTF-16 unit: the data-access layer's converters,
// which statement texts already go through, serve here too.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "wchar_t holds UTF-16 on Windows");

std::wstring widen(const std::string& utf8) {
    const std::u16string utf16 = dataaccess::fromUtf8(utf8);
    // Each UTF-16 unit is copied into a wchar_t of the same size; nothing is re-encoded.
    return std::wstring(utf16.begin(), utf16.end());
}

std::string narrow(const std::wstring& utf16) {
    return dataaccess::toUtf8(std::u16string(utf16.begin(), utf16.end()));
}

std::string systemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code with no system text reads as "error " and its number, for example "error 42".
    std::wstring message = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    LocalFree(buffer);
    // System texts end in a line break; trailing CR, LF and spaces are trimmed, so "text.\r\n"
    // becomes "text.".
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return narrow(message);
}

}  // namespace editdb::host::platform
