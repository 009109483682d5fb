/*
 * Walks stored bytes one UTF-8 sequence at a time, to check them or make them printable; a
 * sequence length of 0 means that no valid sequence starts at that byte.
 */
#include "Text.h"

#include "platform/SystemText.h"
#include "toolkit/Utf8.h"

namespace psdkvx {

namespace {

std::size_t SequenceLength(const std::string& text, std::size_t i) {
    return NextUtf8Character(text, i).length;
}

} // namespace

bool IsValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string AsText(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = SequenceLength(bytes, i);
        if (length == 0) {
            text += "\xEF\xBF\xBD"; // U+FFFD
            // Only one byte is passed over, so a valid character right after a bad byte is kept.
            ++i;
        } else {
            text.append(bytes, i, length);
            i += length;
        }
    }
    return text;
}

std::string NameForMessage(const std::string& name) {
    return name.empty() ? "(no name)" : SystemTextAsText(name);
}

std::string SystemTextAsText(const std::string& text) {
    // Converted first; AsText then replaces whatever is still not valid UTF-8.
    return AsText(UnicodeFromSystemText(text));
}

} // namespace psdkvx
