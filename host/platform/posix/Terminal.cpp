#include "../Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace editdb::host::platform {

int progressTerminal() {
    if (isatty(STDERR_FILENO)) return STDERR_FILENO;
    if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
    return -1;
}

std::size_t terminalColumns(int terminal) {
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Carriage return, then "erase to end of line", then the text, in one
// write so that the line is never seen half drawn.
void replaceLine(int terminal, const std::string& text) noexcept {
    try {
        const std::string bytes = "\r\033[K" + text;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(terminal, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    } catch (...) {
        // Out of memory for a progress line: it is left undrawn.
    }
}

}  // namespace editdb::host::platform
