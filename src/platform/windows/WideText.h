// Text at the Windows API: paths and arguments are UTF-8 inside the program and UTF-16 at every
// call, and the ANSI code page's text is read the one way the program reads it everywhere.
#pragma once

#include <string>
#include <string_view>

namespace psdkvx::windows {

// UTF-8 as UTF-16; a byte that starts no character stands for the character it has in Latin-1.
std::wstring WideFromUtf8(std::string_view utf8);
// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// A path for the wide file functions: UTF-16, and from MAX_PATH characters on made absolute
// with the "\\?\" prefix (or "\\?\UNC\" for a share), the form that lifts the length limit.
std::wstring WidePath(const std::string& path);

// The ANSI code page's text as UTF-16. A byte that starts no character of the code page (or a
// double-byte lead with no valid second byte) stands for the character it has in Latin-1.
std::wstring WideFromAnsi(std::string_view text);

} // namespace psdkvx::windows
