// Text on POSIX systems is UTF-8 whatever the locale's character set says; the locale still
// decides letter case.
#include "platform/TextCompare.h"

#include "toolkit/Utf8.h"

#include <cwctype>

namespace psdkvx {

namespace {

// The text as upper-cased wide characters.
std::wstring UpperWide(const std::string& text) {
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A byte that starts no character stands for itself, as Latin-1 would read it.
        TUtf8Character c = NextUtf8Character(text, i);
        if (c.length == 0) c = {static_cast<unsigned char>(text[i]), 1};
        result.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c.code))));
        i += c.length;
    }
    return result;
}

} // namespace

bool AnsiSameText(const std::string& a, const std::string& b) {
    return a == b || UpperWide(a) == UpperWide(b);
}

std::wstring AnsiSameTextKey(const std::string& text) {
    return UpperWide(text);
}

bool IsLeadByte(unsigned char) {
    return false;
}

} // namespace psdkvx
