#pragma once

// The program's arguments, as UTF-8. One file of each system's calls, in
// posix/ and windows/.

#include <string>
#include <vector>

namespace editdb::host::platform {

// The arguments after the program's name. POSIX hands them over as they
// are; Windows reads its UTF-16 command line, whatever the code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whatever standard output and error need before the first byte: on
// Windows, a console that shows UTF-8.
void prepareStandardStreams();

// Why a write to a standard stream failed with `error` (errno), in words
// for the user. Windows's C runtime says EINVAL for a pipe whose reader
// has gone; the system's own error says what happened.
std::string writeFailure(int error);

}  // namespace editdb::host::platform
