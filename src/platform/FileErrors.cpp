#include "FileErrors.h"

#include <cerrno>

namespace psdkvx {

EInOutError::EInOutError(int errnoValue) : EPlatformError(InOutErrorText(errnoValue)), errno_(errnoValue) {}

std::string InOutErrorText(int errnoValue) {
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(errnoValue);
    }
}

} // namespace psdkvx
