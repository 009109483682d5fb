// Files for the Windows tests, named by UTF-8 paths as the program names them (the narrow
// std::filesystem and fstream calls would read a path in the ANSI code page).
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace psdkvx::test {

inline std::filesystem::path WinPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string ReadUtf8Path(const std::string& utf8) {
    std::ifstream in(WinPath(utf8), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteUtf8Path(const std::string& utf8, const std::string& text) {
    std::ofstream out(WinPath(utf8), std::ios::binary | std::ios::trunc);
    out << text;
}

// The folder's entries as UTF-8 names.
inline std::vector<std::string> EntriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(WinPath(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    return names;
}

// The path in the long form ("\\?\C:\..."), for folders deeper than MAX_PATH.
inline std::string LongForm(const std::string& absolute) {
    std::string path = absolute;
    for (char& c : path)
        if (c == '/') c = '\\';
    return "\\\\?\\" + path;
}

} // namespace psdkvx::test
