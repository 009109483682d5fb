// The texts of input/output errors for Windows system error codes, the codes the run-time
// library's texts were made for.
#include "platform/FileErrors.h"

#include <windows.h>

namespace psdkvx {

std::string InOutErrorText(int code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
        return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(code);
    }
}

} // namespace psdkvx
