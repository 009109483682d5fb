// The texts of input/output errors for errno values.
#include "platform/FileErrors.h"

#include <cerrno>

namespace psdkvx {

std::string InOutErrorText(int code) {
    switch (code) {
    case EACCES:
    case EPERM:
    case EROFS:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    // Files are read through EFOpenError: these two reach an input/output error only when a
    // file is created in a folder that is not there (or is a file), as Windows words its own.
    case ENOENT:
    case ENOTDIR:
        return "Folder not found";
    default:
        return "I/O error " + std::to_string(code);
    }
}

std::string OpenErrorText(int code) {
    // InOutErrorText leaves ENOENT a number: a file being created fails so when its folder is
    // missing. A file to be read is simply not there.
    if (code == ENOENT || code == ENOTDIR) return "File not found";
    return InOutErrorText(code);
}

} // namespace psdkvx
