// Locale-aware text comparison, as the user's default locale sees names.
#pragma once

#include <string>

namespace psdkvx {

// True when a and b are the same text regardless of letter case, by the rules of the
// user's locale (bytes that are not valid text there are taken as Latin-1).
bool AnsiSameText(const std::string& a, const std::string& b);

// A key for that comparison: AnsiSameText(a, b) exactly when the keys of a and b are equal,
// so that many names can be compared with one conversion each.
std::wstring AnsiSameTextKey(const std::string& text);

// True when the locale's character set is a double-byte one (Shift_JIS, GBK, Big5, EUC-KR
// and their code-page names) and byte can start a two-byte character there. The locale is
// whatever the program set with setlocale; this library never sets it.
bool IsLeadByte(unsigned char byte);

// The same test for a named character set (as nl_langinfo(CODESET) spells it).
bool IsLeadByteInCharset(const std::string& charset, unsigned char byte);

} // namespace psdkvx
