// On Windows a path is UTF-8 inside the program, whatever the ANSI code page: the file services
// turn it into the wide form the system takes, so a name outside the code page stays whole.
#include "platform/qt/PathText.h"

#include <QDir>

namespace psdkvx {

std::string PathFromQString(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString(); // toStdString is UTF-8
}

QString QStringFromPath(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

} // namespace psdkvx
