// The standard streams as a terminal: whether a person is there, how wide the line is, and
// writing text that shows whole (on a Windows console, as Unicode).
#pragma once

#include <cstddef>
#include <string_view>

namespace psdkvx {

enum class TStandardStream { Input, Output, Error };

// Whether the stream is a terminal (a console on Windows), not a file or a pipe.
bool IsTerminal(TStandardStream stream);
// The terminal's width in columns; 0 when it is not a terminal or does not say.
std::size_t TerminalColumns(TStandardStream stream);
// Whether the program runs in a console window made for it alone, one that closes the moment it
// ends: on Windows a program started from the file manager (double-clicked). Never elsewhere.
bool HasConsoleOfItsOwn();
// Writes UTF-8 text to the stream unbuffered; false when the stream takes no more.
bool WriteText(TStandardStream stream, std::string_view text);

} // namespace psdkvx
