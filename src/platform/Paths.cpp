#include "Paths.h"

#include "PathSyntax.h"

namespace psdkvx {

namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the file name starts: after the last separator, and never inside the root.
std::size_t NameStart(const std::string& path) {
    const std::size_t root = path_syntax::RootLength(path);
    std::size_t start = path.size();
    while (start > root && !path_syntax::IsSeparator(path[start - 1]))
        --start;
    return start;
}

} // namespace

std::string ExtractFilePath(const std::string& path) {
    const std::size_t root = path_syntax::RootLength(path);
    const std::size_t start = NameStart(path);
    // The folder is what comes before the separator ahead of the name, but at least the root.
    std::size_t end = start > root ? start - 1 : start;
    if (end < root) end = root;
    return path.substr(0, end);
}

std::string ExtractFileName(const std::string& path) {
    return path.substr(NameStart(path));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // A root that ends in no separator ("C:" on Windows) takes the name directly, as does a
    // folder that ends in one.
    if (path_syntax::IsSeparator(folder.back()) || path_syntax::RootLength(folder) == folder.size())
        return folder + name;
    return folder + path_syntax::PreferredSeparator() + name;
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

} // namespace psdkvx
