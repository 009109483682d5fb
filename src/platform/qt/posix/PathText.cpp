// On POSIX systems a path is the bytes the system stores; Qt encodes and decodes them as the
// locale says (UTF-8 where the locale says nothing).
#include "platform/qt/PathText.h"

#include <QFile>

namespace psdkvx {

std::string PathFromQString(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString QStringFromPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace psdkvx
