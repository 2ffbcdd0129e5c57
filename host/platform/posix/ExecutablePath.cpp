#include "../ExecutablePath.h"

#include <unistd.h>

#include <vector>

namespace editdb::host::platform {

// readlink(2) on /proc/self/exe names the file the kernel started, not what
// argv[0] claims; it does not terminate the text, and fills the buffer
// whole when the path may have been cut short.
std::string executablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace editdb::host::platform
