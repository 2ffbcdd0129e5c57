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

void writeTerminal(int terminal, const std::string& text) noexcept {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(terminal, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace editdb::host::platform
