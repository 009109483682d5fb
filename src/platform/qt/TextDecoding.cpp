#include "platform/qt/TextDecoding.h"

#include "toolkit/Utf8.h"

namespace psdkvx {

QString DecodeUtf8(const std::string& bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        TUtf8Character c = NextUtf8Character(bytes, i);
        // A byte that starts no character (an old writer's code page) shows as Latin-1 would.
        if (c.length == 0) c = {static_cast<unsigned char>(bytes[i]), 1};
        text += QString::fromUcs4(&c.code, 1);
        i += c.length;
    }
    return text;
}

} // namespace psdkvx
