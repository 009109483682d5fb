/*
 * Compares text without regard to letter case and recognises the lead bytes of double-byte
 * character sets. The comparison and its key share one conversion to upper-cased wide characters,
 * so they agree. Results follow the process's current locale, so keys made before and after a
 * locale change must not be mixed.
 */
#include "TextCompare.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <langinfo.h>

namespace psdkvx {

namespace {

// The text as wide characters of the current locale, each upper-cased. A byte that does not
// start a valid character stands for itself, as Latin-1 would read it.
std::wstring UpperWide(const std::string& text) {
    std::wstring result;
    result.reserve(text.size());
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < text.size()) {
        wchar_t wc = 0;
        std::size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        // Invalid (-1) and cut-off (-2) sequences use up one byte, and the state is cleared
        // because it is undefined or half-filled by then. In UTF-8 a final byte E9 gives -2 and is
        // kept as 0xE9.
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
            wc = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
            n = 1;
            state = std::mbstate_t{};
        } else if (n == 0) {
            n = 1; // an embedded zero byte
        }
        result.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wc))));
        i += n;
    }
    return result;
}

// Shift_JIS and shift-jis both become SHIFTJIS, so the lists of names need one spelling each.
std::string Normalised(const std::string& charset) {
    std::string s;
    for (char c : charset) {
        if (c == '-' || c == '_') continue;
        s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return s;
}

} // namespace

bool AnsiSameText(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return UpperWide(a) == UpperWide(b);
}

std::wstring AnsiSameTextKey(const std::string& text) {
    return UpperWide(text);
}

bool IsLeadByteInCharset(const std::string& charset, unsigned char byte) {
    const std::string cs = Normalised(charset);
    // The gap from A0 to DF holds single-byte characters such as half-width katakana.
    if (cs == "SHIFTJIS" || cs == "SJIS" || cs == "CP932" || cs == "WINDOWS31J" || cs == "MSKANJI")
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    if (cs == "GBK" || cs == "CP936" || cs == "GB2312" || cs == "EUCCN" || cs == "BIG5" || cs == "CP950" ||
        cs == "BIG5HKSCS" || cs == "EUCKR" || cs == "CP949" || cs == "UHC")
        return byte >= 0x81 && byte <= 0xFE;
    return false;
}

bool IsLeadByte(unsigned char byte) {
    // No lead-byte range starts under 0x81, so ASCII skips the locale query.
    if (byte < 0x81) return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && IsLeadByteInCharset(codeset, byte);
}

} // namespace psdkvx
