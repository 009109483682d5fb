// Paths on POSIX systems: "/" separates, "/" is the root, and the file system answers stat.
#include "platform/Paths.h"
#include "platform/FileErrors.h"
#include "platform/PathSyntax.h"

#include "ModifiedTime.h"
#include <cerrno>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Works from the top down: for "a/b/c" the calls descend until a folder exists or the path is
// empty, and each mkdir runs on the way back. The test against path itself stops endless recursion
// at a path that is its own parent.
void MakeFolders(const std::string& path) {
    if (path.empty() || IsFolder(path)) return;
    const std::string parent = ExtractFilePath(path);
    if (!parent.empty() && parent != path) MakeFolders(parent);
    if (::mkdir(path.c_str(), 0777) == 0) return;
    // Copied at once, since the stat in IsFolder may change errno. EEXIST also comes when a plain
    // file has the name, and that still throws.
    const int error = errno;
    if (error == EEXIST && IsFolder(path)) return; // made by someone else meanwhile
    throw EInOutError(error, path);
}

// The result starts with path itself and holds at most 41 entries. A path that is no link, or does
// not exist, comes back alone.
std::vector<std::string> LinkChain(const std::string& path) {
    // As many links as the system follows in one path.
    constexpr int kMostLinks = 40;
    std::vector<std::string> chain{path};
    for (int i = 0; i < kMostLinks; ++i) {
        const std::string& link = chain.back();
        struct stat st {};
        if (::lstat(link.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        // A full buffer may hold a cut-off target, so the chain ends here rather than follow it.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" gives
        // "/a/c".
        chain.push_back(target[0] == '/' ? target : JoinPath(ExtractFilePath(link), target));
    }
    return chain;
}

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return TFileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), ModifiedNanoseconds(st)};
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
    struct stat st {};
    // The type is not tested, so folders have an identity too; hard links to one file share it.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return TFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool SameFileName(const std::string& a, const std::string& b) {
    return a == b;
}

} // namespace psdkvx
