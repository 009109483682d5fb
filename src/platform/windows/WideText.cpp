/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, and shapes paths for the wide file
 * functions. The converters walk their input character by character and append to a growing
 * string, though ANSI text is first tried whole. Malformed text is no error to them: a substitute
 * character goes in and the walk moves on. Paths, and ANSI text when the code page is UTF-8, pass
 * through the same UTF-8 decoder.
 */
#include "WideText.h"

#include "toolkit/Utf8.h"

#include <windows.h>

namespace psdkvx::windows {

namespace {

// Long enough that a name added to the folder could pass MAX_PATH: take the long form.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Above U+FFFF the code is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// D83D and DE00.
void AppendUtf16(std::wstring& wide, char32_t code) {
    if (code < 0x10000) {
        wide.push_back(static_cast<wchar_t>(code));
        return;
    }
    code -= 0x10000;
    wide.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
    wide.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
}

// The first byte's high bits tell the length, each later byte carries six bits: U+20AC becomes E2
// 82 AC.
void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Converts count bytes of the code page strictly; false when they are no valid text there.
bool StrictAnsi(const char* bytes, int count, std::wstring& out) {
    // This call only measures. Being strict, it fails before out is touched, so a caller can go on
    // appending after false.
    const int length = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    if (length <= 0) return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, out.data() + start, length);
    return true;
}

} // namespace

std::wstring WideFromUtf8(std::string_view utf8) {
    std::wstring wide;
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        TUtf8Character c = NextUtf8Character(utf8, i);
        // Length 0 means no valid character starts here; taking one byte keeps the loop moving, so
        // a stray E9 becomes U+00E9.
        if (c.length == 0) c = {static_cast<unsigned char>(utf8[i]), 1};
        AppendUtf16(wide, c.code);
        i += c.length;
    }
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    std::string text;
    text.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t code = static_cast<char16_t>(wide[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // The ++i consumes the low surrogate too, so it isn't read again as an unpaired one.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(text, code);
    }
    return text;
}

std::wstring WidePath(const std::string& path) {
    std::wstring wide = WideFromUtf8(path);
    if (wide.size() < kLongPathFrom || StartsWith(wide, L"\\\\?\\")) return wide;
    // The long form takes no relative parts and no "/": the full path resolves both.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // needed counts the closing null and written does not, so a result that fits is smaller;
    // otherwise the path stays as given.
    if (written == 0 || written >= needed) return wide;
    full.resize(written);
    // Tested before shares, since these prefixes also begin with two backslashes.
    if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
    // \\server\share\a becomes \\?\UNC\server\share\a.
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring WideFromAnsi(std::string_view text) {
    // A system set to UTF-8 for every program reads the text as the rest of the program does.
    if (::GetACP() == CP_UTF8) return WideFromUtf8(text);
    std::wstring wide;
    if (text.empty()) return wide;
    if (text.size() <= static_cast<std::size_t>(INT_MAX) &&
        StrictAnsi(text.data(), static_cast<int>(text.size()), wide))
        return wide;
    // Somewhere a byte is not valid text: take the characters one at a time.
    wide.clear();
    const UINT codePage = ::GetACP();
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text is tried alone, so nothing past the end is read.
        const int length = i + 1 < text.size() && ::IsDBCSLeadByteEx(codePage, byte) ? 2 : 1;
        if (!StrictAnsi(text.data() + i, length, wide)) {
            wide.push_back(static_cast<wchar_t>(byte));
            // Only the lead byte is given up: the byte after it may start a character of its own.
            i += 1;
            continue;
        }
        i += static_cast<std::size_t>(length);
    }
    return wide;
}

} // namespace psdkvx::windows
