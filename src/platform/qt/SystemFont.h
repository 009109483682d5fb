// Which face the system itself draws a font family in, its own substitutions and fallbacks
// applied. Qt's font matcher on Windows has its own fallbacks, which need not be the system's:
// under Wine, without Wine's Tahoma, it draws "MS Shell Dlg", the system's dialog face, in a
// serif face where Wine itself draws it in a sans-serif one.
#pragma once

#include <QString>

namespace psdkvx {

// The face family's text is drawn in at pixelSize pixels; empty when the system cannot say.
QString SystemDrawnFace(const QString& family, int pixelSize);

// family where the system has it as a scalable font; otherwise the face the system draws it in,
// where that one is scalable; family itself when neither is.
QString DrawableFace(const QString& family, int pixelSize);

} // namespace psdkvx
