// Text as this system's files and programs hold it. On POSIX systems that is UTF-8, whatever
// the locale's character set says (as file names are taken by Qt and most tools); on Windows it
// is the process's ANSI code page, the one the scene tool reads the project file in. Layer names,
// project file lines and the names of the PNG files are such text.
#pragma once

#include <optional>
#include <string>

namespace psdkvx {

// The Unicode text (UTF-8) in the system's text when every character has an exact counterpart
// there (no look-alike substitutes); nothing otherwise.
std::optional<std::string> SystemTextFromUnicode(const std::string& utf8);

} // namespace psdkvx
