// Text as this system's files and programs hold it. On POSIX systems that is UTF-8, whatever
// the locale's character set says (as file names are taken by Qt and most tools); on Windows it
// is the process's ANSI code page, the one the scene tool reads the project file in. Layer names,
// project file lines and the names of the PNG files are such text.
#pragma once

#include <optional>
#include <string>

namespace psdkvx {

// The Unicode text (UTF-8: a layer's Unicode name, a path) in the system's text when every
// character has an exact counterpart there (no look-alike substitutes); nothing otherwise.
std::optional<std::string> SystemTextFromUnicode(const std::string& utf8);

// The system's text as Unicode (UTF-8), the form paths take in this program: a PNG file name
// made of layer names becomes a path this way. A byte that starts no character of the system's
// text stands for the character it has in Latin-1.
std::string UnicodeFromSystemText(const std::string& text);

// The file that a name in the system's text names (on Windows: the one a program opening the
// name with the ANSI file functions finds, a byte that is no valid text there read as those
// functions read it), as Unicode; nothing when no file can have that name.
std::optional<std::string> FileNameFromSystemText(const std::string& name);

} // namespace psdkvx
