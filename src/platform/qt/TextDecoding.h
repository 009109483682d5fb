// Showing stored bytes (layer names, file names) as text on screen. The bytes themselves
// are never changed: files are written with the bytes as stored.
#pragma once

#include <QString>

#include <string>

namespace psdkvx {

// Decodes the system's text: UTF-8 on POSIX systems, whatever the locale says; the ANSI code
// page on Windows. A byte that starts no character is shown as the Latin-1 character of the
// same value rather than dropped.
QString DecodeAnsi(const std::string& bytes);

// Decodes the program's own text, UTF-8 on every system: its messages, and the paths they name.
// A byte that starts no character is shown as the Latin-1 character of the same value.
QString DecodeUtf8(const std::string& bytes);

} // namespace psdkvx
