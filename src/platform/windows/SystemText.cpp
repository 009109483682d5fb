// On Windows the system's text is the process's ANSI code page: the program does not opt into
// UTF-8, since the scene tool that reads the project file reads it in that code page.
#include "platform/SystemText.h"

#include "WideText.h"

#include <algorithm>
#include <climits>
#include <string_view>
#include <windows.h>

namespace psdkvx {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsValidUtf8(const std::string& text) {
    return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0) > 0;
}

} // namespace

std::optional<std::string> SystemTextFromUnicode(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8; // the same bytes in every ANSI code page
    if (utf8.size() > INT_MAX / 2 || !IsValidUtf8(utf8)) return std::nullopt;
    if (::GetACP() == CP_UTF8) return utf8;
    const std::wstring wide = windows::WideFromUtf8(utf8);
    const int wideLength = static_cast<int>(wide.size());
    // No best-fit: a character the code page lacks must not pass as a look-alike ("e" for "ė").
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, nullptr,
                                             0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault) return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, text.data(), length, nullptr,
                          &usedDefault);
    if (usedDefault) return std::nullopt;
    // Exact means read back as the same text.
    if (windows::WideFromAnsi(text) != wide) return std::nullopt;
    return text;
}

std::string UnicodeFromSystemText(const std::string& text) {
    if (IsAscii(text)) return text;
    return windows::Utf8FromWide(windows::WideFromAnsi(text));
}

std::optional<std::string> FileNameFromSystemText(const std::string& name) {
    if (IsAscii(name)) return name;
    if (name.size() > INT_MAX) return std::nullopt;
    // The conversion the ANSI file functions make: no strictness, so that a byte the code page
    // lacks becomes what they make of it (in 932 a lead byte and whatever follows it become
    // U+30FB), never a Latin-1 guess that names another file.
    const UINT codePage = ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    const int count = static_cast<int>(name.size());
    const int length = ::MultiByteToWideChar(codePage, 0, name.data(), count, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, name.data(), count, wide.data(), length);
    for (const wchar_t c : wide)
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            return std::nullopt;
    return windows::Utf8FromWide(wide);
}

} // namespace psdkvx
