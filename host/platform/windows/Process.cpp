#include "../Process.h"

#include "Text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace editdb::host::platform {

std::vector<std::string> commandLineArguments(int, char**) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i) utf8.push_back(narrow(arguments[i]));
    LocalFree(arguments);
    return utf8;
}

// Binary mode: the report and the messages are the same bytes as on Linux,
// lines ending in LF (which a console shows as it shows CR LF), and a
// console shows their UTF-8 as such.
void prepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

// The C runtime keeps the system's error behind the last errno it set in
// _doserrno (GetLastError is reset by the calls in between).
std::string writeFailure(int error) {
    const DWORD systemError = _doserrno;
    if (error == EINVAL && (systemError == ERROR_NO_DATA || systemError == ERROR_BROKEN_PIPE))
        return systemMessage(systemError);
    return std::strerror(error);
}

}  // namespace editdb::host::platform
