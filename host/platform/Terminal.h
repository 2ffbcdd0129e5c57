#pragma once

// The terminal that the progress line is drawn on. One file of each
// system's calls, in posix/ and windows/.

#include <cstddef>
#include <string>

namespace editdb::host::platform {

// Standard error if it is a terminal that takes "\r\033[K" (return, erase
// to the end of the line), else standard output if that is one; -1 when
// neither is.
int progressTerminal();
// How many columns the terminal has; 80 when it cannot tell.
std::size_t terminalColumns(int terminal);
// Writes UTF-8 `text` whole, or gives up quietly: a terminal gone away is
// no reason to fail the correction.
void writeTerminal(int terminal, const std::string& text) noexcept;

}  // namespace editdb::host::platform
