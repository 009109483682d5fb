// The C++ standard streams of a Windows program: what the program writes to std::cout and
// std::cerr (UTF-8 text) goes out through WriteText, so that a console shows every character
// as it is and a redirected stream gets the UTF-8 bytes. The C run-time would hand the bytes to
// the console in its code page.
#pragma once

namespace psdkvx::windows {

// From here on, std::cout and std::cerr write through WriteText (std::cerr unbuffered as before,
// std::cout a line at a time).
void SendStandardStreamsThroughWriteText();

} // namespace psdkvx::windows
