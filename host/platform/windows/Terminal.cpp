#include "../Terminal.h"

#include "Text.h"

#include <windows.h>

namespace editdb::host::platform {
namespace {

HANDLE handleOf(int terminal) { return GetStdHandle(terminal == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

int progressTerminal() {
    if (isConsole(handleOf(2))) return 2;
    if (isConsole(handleOf(1))) return 1;
    return -1;
}

std::size_t terminalColumns(int terminal) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(terminal), &info) && info.srWindow.Right > info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}

// Through the console's own calls, not escape sequences, which only the
// consoles of Windows 10 and later understand: the cursor's row is filled
// with blanks, the cursor put at its start, and the text written there.
// WriteConsoleW shows any character whatever the console's code page.
void replaceLine(int terminal, const std::string& text) noexcept {
    try {
        const HANDLE console = handleOf(terminal);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(console, &info)) return;
        const COORD lineStart{0, info.dwCursorPosition.Y};
        DWORD blanked = 0;
        FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(info.dwSize.X), lineStart, &blanked);
        FillConsoleOutputAttribute(console, info.wAttributes, static_cast<DWORD>(info.dwSize.X), lineStart, &blanked);
        SetConsoleCursorPosition(console, lineStart);
        const std::wstring wide = widen(text);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } catch (...) {
        // Out of memory for a progress line: it is left undrawn.
    }
}

}  // namespace editdb::host::platform
