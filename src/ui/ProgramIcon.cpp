/*
 * Gathers six square PNGs from the Qt resources into one icon, each under its size.
 */
#include "ui/ProgramIcon.h"

#include <QString>

namespace psdkvx {

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/psdkvx/icons/%1x%1/psdkvx.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace psdkvx
