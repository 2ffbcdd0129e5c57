#pragma once

// The terminal that the progress line is drawn on. One file of each
// system's calls, in posix/ and windows/.

#include <cstddef>
#include <string>

namespace editdb::host::platform {

// Standard error if it is a terminal, else standard output if that is one;
// -1 when neither is.
int progressTerminal();
// How many columns the terminal has; 80 when it cannot tell.
std::size_t terminalColumns(int terminal);
// Puts UTF-8 `text` in place of whatever the terminal's current line
// shows, the cursor after it; "" leaves the line blank with the cursor at
// its start. Gives up quietly: a terminal gone away is no reason to fail
// the correction.
void replaceLine(int terminal, const std::string& text) noexcept;

}  // namespace editdb::host::platform
