// Text on Windows is the ANSI code page; letter case is the user's locale's, as Windows maps it.
#include "platform/TextCompare.h"

#include "WideText.h"

#include <climits>
#include <windows.h>

namespace psdkvx {

bool AnsiSameText(const std::string& a, const std::string& b) {
    return a == b || AnsiSameTextKey(a) == AnsiSameTextKey(b);
}

std::wstring AnsiSameTextKey(const std::string& text) {
    std::wstring wide = windows::WideFromAnsi(text);
    if (wide.empty() || wide.size() > INT_MAX) return wide;
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    const int written = ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), length,
                                        upper.data(), length, nullptr, nullptr, 0);
    if (written == length) return upper;
    // Upper case that does not fit one for one: the user's rules character by character.
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return wide;
}

std::wstring FileSystemCaseKey(const std::string& utf8Name) {
    std::wstring wide = windows::WideFromUtf8(utf8Name);
    if (wide.empty() || wide.size() > INT_MAX) return wide;
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    // The invariant locale's mapping: what the file system's own upper-case table holds, the
    // same for every user.
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length,
                        nullptr, nullptr, 0) == length)
        return upper;
    return wide;
}

bool IsLeadByte(unsigned char byte) {
    return ::IsDBCSLeadByte(byte) != 0;
}

} // namespace psdkvx
