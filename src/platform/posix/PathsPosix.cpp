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

// Only the first character counts: "/a" and "//a" both give 1, "a" and the empty path give 0.
std::size_t RootLength(const std::string& path) {
    return !path.empty() && path[0] == '/' ? 1 : 0;
}

} // namespace path_syntax

// stat follows symbolic links, so a link to a regular file counts, while a dangling link or a
// directory does not.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Seconds are widened to 64 bits before the multiplication; 2 s and 5 ns become 2000000005.
    return TFileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size),
                      std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace psdkvx
