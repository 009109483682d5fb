// Reading UTF-8 one character at a time, strictly: no overlong forms, no surrogates, nothing
// past U+10FFFF. Names are stored bytes, so whoever reads them must say what a byte that starts
// no character stands for.
#pragma once

#include <cstddef>
#include <string_view>

namespace psdkvx {

struct TUtf8Character {
    char32_t code = 0;
    std::size_t length = 0; // bytes of the sequence; 0 when no valid one starts here
};

// The character whose sequence starts at text[i] (i < text.size()).
inline TUtf8Character NextUtf8Character(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return {lead, 1};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    if (length == 0 || text.size() - i < length) return {};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return {};
        code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return {};
    return {code, length};
}

} // namespace psdkvx
