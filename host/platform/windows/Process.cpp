#include "../Process.h"

#include "Text.h"

#include <shellapi.h>
#include <windows.h>

namespace editdb::host::platform {

std::vector<std::string> commandLineArguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) utf8.push_back(narrow(arguments[i]));
    LocalFree(arguments);
    return utf8;
}

void prepareStandardStreams() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace editdb::host::platform
