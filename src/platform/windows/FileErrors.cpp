// The texts of input/output errors for Windows system error codes: the ones a file operation
// commonly meets get words of their own, as errno values do on other systems.
#include "platform/FileErrors.h"

#include <windows.h>

namespace psdkvx {

std::string InOutErrorText(int code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return "File not found";
    case ERROR_PATH_NOT_FOUND:
        return "Folder not found";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "Too many open files";
    case ERROR_ACCESS_DENIED:
        return "File access denied";
    case ERROR_INVALID_HANDLE:
        return "Invalid file handle";
    case ERROR_WRITE_PROTECT:
        return "Disk is write-protected";
    case ERROR_NOT_READY:
        return "Drive not ready";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "File in use by another program";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "Disk full";
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return "Network path not found";
    case ERROR_INVALID_NAME:
        return "Invalid file name";
    case ERROR_FILENAME_EXCED_RANGE:
        return "File name too long";
    case ERROR_DIRECTORY:
        return "Invalid folder name";
    default:
        return "I/O error " + std::to_string(code);
    }
}

std::string OpenErrorText(int code) {
    return InOutErrorText(code);
}

} // namespace psdkvx
