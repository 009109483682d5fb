// Qt's font database here is the system's own (fontconfig), so the face Qt resolves is the one
// the system would draw.
#include "platform/qt/SystemFont.h"

#include <QFont>
#include <QFontInfo>

namespace psdkvx {

QString SystemDrawnFace(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    return QFontInfo(font).family();
}

} // namespace psdkvx
