/*
 * Asks SystemDrawnFace only when Qt calls the family unscalable, and takes its answer only if that
 * is scalable.
 */
#include "platform/qt/SystemFont.h"

#include <QFontDatabase>

namespace psdkvx {

QString DrawableFace(const QString& family, int pixelSize) {
    if (QFontDatabase::isScalable(family)) return family;
    const QString drawn = SystemDrawnFace(family, pixelSize);
    return !drawn.isEmpty() && QFontDatabase::isScalable(drawn) ? drawn : family;
}

} // namespace psdkvx
