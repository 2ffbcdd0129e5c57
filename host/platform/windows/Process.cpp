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
namespace {

// Whether the process was started without the standard handle `which`,
// and `stream` is now open on NUL. The C runtime sets its descriptors 0 to
// 2 up from these handles, and leaves a stream without one unusable.
bool reopenIfMissing(DWORD which, FILE* stream, const char* mode) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
    if (std::freopen("NUL", mode, stream) != nullptr)
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
    return true;
}

}  // namespace

ClosedStreams prepareStandardStreams() {
    ClosedStreams closed;
    closed.input = reopenIfMissing(STD_INPUT_HANDLE, stdin, "rb");
    closed.output = reopenIfMissing(STD_OUTPUT_HANDLE, stdout, "wb");
    closed.error = reopenIfMissing(STD_ERROR_HANDLE, stderr, "wb");
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    return closed;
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
