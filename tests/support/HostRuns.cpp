// Running the host program as a child process and interrupting it while it
// works: signals on POSIX, a console's Ctrl-C on Windows (ChildProcess).

#include "TestSupport.h"

#include <chrono>
#include <thread>

namespace testsupport {

ProcessResult interruptHost(std::vector<std::string> arguments, const std::string& statement,
                            const std::vector<int>& signals, const std::function<bool()>& isRunning) {
    arguments.insert(arguments.begin(), {hostPath().string(), "--trace"});
    ChildProcess host(arguments);
    bool sent = host.readUntil("trace: " + statement + "\n", std::chrono::seconds(60));
    for (int tries = 0; sent && isRunning && !isRunning(); ++tries) {
        sent = tries < 600;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int signal : signals) {
        if (!sent) break;
        host.signal(signal);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ProcessResult result;
    result.out = host.readAll();
    result.exitCode = host.wait();
    if (!sent) result.out = "<the statement never ran>\n" + result.out;
    return result;
}

}  // namespace testsupport
