#include "platform/posix/UnnamedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace psdkvx {

namespace {

// Whether a file made without a name could be given one later: through /proc/self/fd.
bool UnnamedFilesPossible() {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}

// A folder whose file system makes no file without a name (most local ones on Linux do):
// EOPNOTSUPP, or EISDIR from kernels older than O_TMPFILE.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

TUnnamedFile OpenUnnamedFile(const std::string& folder) {
    if (!UnnamedFilesPossible()) return {};
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, 0};
    return {-1, NoUnnamedFiles(errno) ? 0 : errno};
}

bool NameUnnamedFile(int fd, const std::string& path) {
    return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int HoldReplacedFile(const std::string& path) {
    return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace psdkvx
