#include "FileErrors.h"

#include <cerrno>

namespace psdkvx {

EInOutError::EInOutError(int errorCode) : EPlatformError(InOutErrorText(errorCode)), errorCode_(errorCode) {}

int RunTimeErrorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case EACCES:
    case EPERM:
    case EROFS:
        return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kErrorDiskFull;
    default:
        return errnoValue;
    }
}

std::string InOutErrorText(int errorCode) {
    switch (errorCode) {
    case kErrorAccessDenied:
        return "File access denied";
    case kErrorDiskFull:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(errorCode);
    }
}

} // namespace psdkvx
