#include "../Process.h"

namespace editdb::host::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepareStandardStreams() {}

}  // namespace editdb::host::platform
