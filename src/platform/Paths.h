// Questions about paths, each with one answer: where the folder ends, the file's name, its
// extension, joining a folder and a name, and whether a file is there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace psdkvx {

// The folder part of a path: everything before its last separator, without that separator,
// except that a file right under the root keeps the root ("/" for "/a.psd"). Empty for a bare
// file name, which lies in the current folder.
std::string ExtractFilePath(const std::string& path);
// The file name part: everything after the last separator (empty when the path ends in one).
std::string ExtractFileName(const std::string& path);
// The folder and the name with one separator between them; an empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);
// Whether the file name ends in extension (".psd"), letter case aside, and has a name before it:
// ".psd" alone is a hidden file's name, not an extension.
bool HasExtension(const std::string& path, std::string_view extension);
// The text without its last four characters (meant to be ".psd", removed whatever they are):
// the base of the names of everything an export writes. Empty for a shorter text.
std::string PngBaseName(const std::string& text);

// Whether a file (not a folder) of that name exists.
bool FileExists(const std::string& path);

// Makes the folder at path and every folder above it that is missing; a folder already there
// is fine. Throws EInOutError naming the first folder that could not be made.
void MakeFolders(const std::string& path);

// The paths that lead to what path names: path itself, then, while the last one is a symbolic
// link, the path it leads to (a relative target taken from the link's own folder). A change
// to any of them changes what path names.
std::vector<std::string> LinkChain(const std::string& path);

// What tells that a file is still the one seen before: its identity on its volume, its size
// and its modification time.
struct TFileStamp {
    std::uint64_t volume = 0;
    std::uint64_t identity = 0; // the inode, or the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modified = 0; // in the system's own units
    bool operator==(const TFileStamp&) const = default;
};
// The stamp of the regular file at path; nothing when there is none.
std::optional<TFileStamp> FileStampOf(const std::string& path);

// What tells a file or folder from every other, whatever path leads to it (another spelling, a
// symbolic or hard link): its volume and its identity there.
struct TFileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t identity = 0; // the inode, or the file index on Windows
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file or folder path leads to, through links; nothing when there is none.
std::optional<TFileIdentity> FileIdentityOf(const std::string& path);

// Whether two names name one entry of a folder: byte for byte here, letter case aside on
// Windows, as its file systems compare names.
bool SameFileName(const std::string& a, const std::string& b);

} // namespace psdkvx
