#include "../Process.h"

#include <cstring>

namespace editdb::host::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepareStandardStreams() {}

std::string writeFailure(int error) { return std::strerror(error); }

}  // namespace editdb::host::platform
