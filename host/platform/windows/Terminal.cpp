#include "../Terminal.h"

#include "Text.h"

#include <windows.h>

namespace editdb::host::platform {
namespace {

HANDLE handleOf(int terminal) { return GetStdHandle(terminal == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

// A console that interprets "\r\033[K" once asked to (Windows 10 and later).
bool isConsoleWithEscapes(HANDLE handle) {
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace

int progressTerminal() {
    if (isConsoleWithEscapes(handleOf(2))) return 2;
    if (isConsoleWithEscapes(handleOf(1))) return 1;
    return -1;
}

std::size_t terminalColumns(int terminal) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(terminal), &info) && info.srWindow.Right > info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

// WriteConsoleW shows any character whatever the console's code page.
void writeTerminal(int terminal, const std::string& text) noexcept {
    try {
        const std::wstring wide = widen(text);
        DWORD written = 0;
        WriteConsoleW(handleOf(terminal), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } catch (...) {
        // Out of memory for a progress line: it is left undrawn.
    }
}

}  // namespace editdb::host::platform
