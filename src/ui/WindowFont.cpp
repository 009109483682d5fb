/*
 * Chooses a scalable font family or the system's fallback and sets its size in pixels, independent
 * of the screen's DPI.
 */
#include "ui/WindowFont.h"

#include "platform/qt/SystemFont.h"

#include <QFontDatabase>

namespace psdkvx {

QFont DesignedFont(const QString& family, int pixelSize) {
    QFont font(QFontDatabase::isScalable(family)
                   ? family
                   : DrawableFace(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), pixelSize));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace psdkvx
