/*
 * Turns the name a program was started under into a real path once and keeps it in a
 * function-local static. KeepStartedProgram gathers the working folder and the search path, and
 * FindStartedProgram tries candidates built from them until RealExecutable accepts one.
 * StartedProgram only hands out the stored text, so it is empty before the keeping call, and a
 * later change of folder or PATH does not alter it.
 */
#include "StartedProgram.h"

#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {

namespace {

std::string& Kept() {
    static std::string path;
    return path;
}

std::string WorkingFolder() {
    std::string buffer(PATH_MAX, '\0');
    // ERANGE means the buffer is too small, so it doubles; another failure gives an empty folder.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// PATH as the program got it; unset, the system's default search path, as execvp takes it.
std::string SearchPath() {
    // A PATH that is set but empty is returned as it is, and the search then takes it as one empty
    // entry.
    if (const char* path = std::getenv("PATH")) return path;
    const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return {};
    std::string path(size, '\0');
    ::confstr(_CS_PATH, path.data(), size);
    // The size from confstr counts the closing null, which the string must not keep.
    path.resize(size - 1);
    return path;
}

// The real path of an executable regular file; empty when path names none.
std::string RealExecutable(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return {};
    struct stat st {};
    if (::stat(real.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(real.get(), X_OK) != 0) return {};
    return real.get();
}

// A relative entry counts from the working folder: "bin" under "/home" gives "/home/bin/" and the
// name.
std::string FromFolder(const std::string& folder, const std::string& workingFolder, const std::string& name) {
    if (folder.empty()) return JoinPath(workingFolder, name);
    if (folder[0] == '/') return JoinPath(folder, name);
    return JoinPath(JoinPath(workingFolder, folder), name);
}

} // namespace

std::string FindStartedProgram(const std::string& name, const std::string& workingFolder,
                               const std::string& searchPath) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos)
        return RealExecutable(name[0] == '/' ? name : JoinPath(workingFolder, name));
    // For "/a::/b" the entries are [0,2), the empty [3,3) and [4,6); end equal to the size marks
    // the last. After a trailing ":" start equals the size, which substr still accepts.
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(searchPath.find(':', start), searchPath.size());
        const std::string found =
            RealExecutable(FromFolder(searchPath.substr(start, end - start), workingFolder, name));
        if (!found.empty() || end == searchPath.size()) return found;
        start = end + 1;
    }
}

void KeepStartedProgram(const char* name) {
    if (name == nullptr) return;
    const std::string given = name;
    // The working folder matters to any name that is not absolute: the one of the start.
    Kept() = FindStartedProgram(given, given.empty() || given[0] == '/' ? std::string() : WorkingFolder(),
                                SearchPath());
}

const std::string& StartedProgram() {
    return Kept();
}

} // namespace psdkvx
