// Paths on POSIX systems: "/" separates, "/" is the root, and the file system answers stat.
#include "platform/PathSyntax.h"
#include "platform/Paths.h"

#include <sys/stat.h>

namespace psdkvx {

namespace path_syntax {

bool IsSeparator(char c) {
    return c == '/';
}

char PreferredSeparator() {
    return '/';
}

std::size_t RootLength(const std::string& path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

} // namespace path_syntax

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace psdkvx
