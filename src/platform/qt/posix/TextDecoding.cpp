// On POSIX systems names are UTF-8 whatever the locale's character set says.
#include "platform/qt/TextDecoding.h"

namespace psdkvx {

QString DecodeAnsi(const std::string& bytes) {
    return DecodeUtf8(bytes);
}

} // namespace psdkvx
