// The window's fonts at their designed sizes. The designed face is used where the system has it
// as a scalable font; where it has none, or only a bitmap font of that name (Windows' and Wine's
// "MS Sans Serif"), the system's general user-interface face is used instead, at the same size,
// or where that too is only a name for another face, the face the system draws it in. Left to
// Qt's font matcher, a missing face becomes whatever it finds nearest, under Wine a serif one
// beside the system's sans-serif dialogs.
#pragma once

#include <QFont>
#include <QString>

namespace psdkvx {

QFont DesignedFont(const QString& family, int pixelSize);

} // namespace psdkvx
