#include "Paths.h"

#include <sys/stat.h>

namespace psdkvx {

namespace {

constexpr char kSeparator = '/';

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string ExtractFilePath(const std::string& path) {
    const auto slash = path.rfind(kSeparator);
    if (slash == std::string::npos) return {};
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string ExtractFileName(const std::string& path) {
    const auto slash = path.rfind(kSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == kSeparator) return folder + name;
    return folder + kSeparator + name;
}

bool HasExtension(const std::string& path, std::string_view extension) {
    const std::string name = ExtractFileName(path);
    if (name.size() <= extension.size()) return false;
    const std::string_view tail = std::string_view(name).substr(name.size() - extension.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (AsciiLower(tail[i]) != AsciiLower(extension[i])) return false;
    return true;
}

std::string PngBaseName(const std::string& text) {
    return text.size() < 4 ? std::string() : text.substr(0, text.size() - 4);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace psdkvx
