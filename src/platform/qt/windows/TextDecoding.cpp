// On Windows names are in the process's ANSI code page, Qt's local 8-bit encoding there.
#include "platform/qt/TextDecoding.h"

namespace psdkvx {

QString DecodeAnsi(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace psdkvx
