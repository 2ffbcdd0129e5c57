#pragma once

// The program's arguments, as UTF-8. One file of each system's calls, in
// posix/ and windows/.

#include <string>
#include <vector>

namespace editdb::host::platform {

// The arguments after the program's name. POSIX hands them over as they
// are; Windows reads its UTF-16 command line, whatever the code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Which of the standard streams the program was started without.
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Whatever the standard streams need before anything else: each one the
// program was started without is opened on the null device (POSIX's
// /dev/null, Windows' NUL), so that no file, pipe or descriptor opened
// later takes its place and gets the report, the messages or the reads
// meant for it; and on Windows, a console that shows UTF-8. Answers which
// were missing.
ClosedStreams prepareStandardStreams();

// Why a write to a standard stream failed with `error` (errno), in words
// for the user. Windows's C runtime says EINVAL for a pipe whose reader
// has gone; the system's own error says what happened.
std::string writeFailure(int error);

}  // namespace editdb::host::platform
