// Text on POSIX systems is UTF-8 whatever the locale's character set says; the locale still
// decides letter case.
#include "platform/TextCompare.h"

#include "toolkit/Utf8.h"

#include <cwctype>
#include <locale.h>
#include <wctype.h>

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

// Unicode's case mapping, as the C.UTF-8 locale has it: made once, never freed. Nothing where
// the system has no such locale.
locale_t UnicodeCase() {
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return unicode;
}

} // namespace

std::wstring FileSystemCaseKey(const std::string& utf8Name) {
    const locale_t unicode = UnicodeCase();
    std::wstring key;
    key.reserve(utf8Name.size());
    for (std::size_t i = 0; i < utf8Name.size();) {
        TUtf8Character c = NextUtf8Character(utf8Name, i);
        if (c.length == 0) c = {static_cast<unsigned char>(utf8Name[i]), 1};
        wint_t upper = static_cast<wint_t>(c.code);
        if (unicode != locale_t{})
            upper = ::towupper_l(upper, unicode);
        else if (upper >= 'a' && upper <= 'z')
            upper -= 'a' - 'A';
        key.push_back(static_cast<wchar_t>(upper));
        i += c.length;
    }
    return key;
}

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
