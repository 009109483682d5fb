// Showing stored bytes (layer names, file names) as text on screen. The bytes themselves
// are never changed: files are written with the bytes as stored.
#pragma once

#include <QString>

#include <string>

namespace psdkvx {

// Decodes bytes with the code page of the user's locale (LC_CTYPE). A byte that is not valid
// there is shown as the Latin-1 character of the same value rather than dropped. The plain
// "C" locale, whose code page is ASCII, is read as UTF-8, as Qt itself does.
QString DecodeAnsi(const std::string& bytes);

} // namespace psdkvx
