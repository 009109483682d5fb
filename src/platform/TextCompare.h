// Comparing names as the user's locale sees letter case, and the double-byte characters of the
// system's text.
#pragma once

#include <string>

namespace psdkvx {

// True when a and b are the same text regardless of letter case, by the rules of the user's
// locale. On POSIX systems the text is UTF-8 (a byte that starts no character is taken as
// Latin-1 would read it); on Windows it is the ANSI code page.
bool AnsiSameText(const std::string& a, const std::string& b);

// A key for that comparison: AnsiSameText(a, b) exactly when the keys of a and b are equal,
// so that many names can be compared with one conversion each.
std::wstring AnsiSameTextKey(const std::string& text);

// A key under which two file names are equal when a file system that ignores letter case takes
// them for one file, whatever the user's locale: each character of the name (UTF-8, the form
// paths take in the program) by Unicode's own upper-case mapping.
std::wstring FileSystemCaseKey(const std::string& utf8Name);

// True when byte starts a two-byte character of the system's text: only in the double-byte
// ANSI code pages of Windows (Shift_JIS, GBK, Big5, ...). UTF-8 has no such bytes.
bool IsLeadByte(unsigned char byte);

} // namespace psdkvx
