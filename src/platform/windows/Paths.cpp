// Paths on Windows: "\" and "/" both separate; a path may start at a drive ("C:\", or "C:" for
// the drive's current folder), at a share ("\\server\share\"), in the long forms of both
// ("\\?\C:\", "\\?\UNC\server\share\"), or at the current drive's root ("\").
#include "platform/Paths.h"
#include "platform/FileErrors.h"
#include "platform/PathSyntax.h"

#include "WideText.h"

#include <windows.h>

namespace psdkvx {

namespace path_syntax {

namespace {

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasDrive(const std::string& path, std::size_t at) {
    return path.size() >= at + 2 && IsDriveLetter(path[at]) && path[at + 1] == ':';
}

// The end of the share part that starts at `at` ("server\share"), with the separator after it.
std::size_t ShareEnd(const std::string& path, std::size_t at) {
    std::size_t i = at;
    for (int part = 0; part < 2; ++part) {
        while (i < path.size() && !IsSeparator(path[i]))
            ++i;
        if (i == path.size()) return i;
        ++i; // the separator after the server, then the one after the share
    }
    return i;
}

bool StartsWithNoCase(const std::string& path, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= path.size()) return false;
        char c = path[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char PreferredSeparator() {
    return '\\';
}

std::size_t RootLength(const std::string& path) {
    if (path.rfind("\\\\?\\", 0) == 0) {
        if (StartsWithNoCase(path, "\\\\?\\UNC\\")) return ShareEnd(path, 8);
        if (HasDrive(path, 4)) return path.size() > 6 && IsSeparator(path[6]) ? 7 : 6;
        return 4;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return ShareEnd(path, 2);
    if (HasDrive(path, 0)) return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

} // namespace path_syntax

std::vector<std::string> LinkChain(const std::string& path) {
    // Symbolic links are rare on Windows (making one takes a privilege); the path is followed
    // as it is.
    return {path};
}

bool FileExists(const std::string& path) {
    const std::wstring wide = windows::WidePath(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    // A device's name ("NUL", "COM1") has attributes too: only a file on a disk counts. Opened for
    // no access, the check disturbs no one who has the file open.
    const HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true; // there, though not ours to open
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return disk;
}

namespace {

// What the file system says of the file or folder at path; nothing when there is none on a disk.
// Opened for no access, the question disturbs no one who has it open.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationOf(const std::string& path) {
    const HANDLE file = ::CreateFileW(windows::WidePath(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known =
        ::GetFileInformationByHandle(file, &info) != 0 && ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    if (!known) return std::nullopt;
    return info;
}

std::uint64_t Join(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

} // namespace

std::optional<TFileStamp> FileStampOf(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    return TFileStamp{info->dwVolumeSerialNumber, Join(info->nFileIndexHigh, info->nFileIndexLow),
                      Join(info->nFileSizeHigh, info->nFileSizeLow),
                      static_cast<std::int64_t>(
                          Join(info->ftLastWriteTime.dwHighDateTime, info->ftLastWriteTime.dwLowDateTime))};
}

std::optional<TFileIdentity> FileIdentityOf(const std::string& path) {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = InformationOf(path);
    if (!info) return std::nullopt;
    return TFileIdentity{info->dwVolumeSerialNumber, Join(info->nFileIndexHigh, info->nFileIndexLow)};
}

bool SameFileName(const std::string& a, const std::string& b) {
    const std::wstring wideA = windows::WideFromUtf8(a), wideB = windows::WideFromUtf8(b);
    // Ordinal with case ignored: the way NTFS compares names, with no locale's rules.
    return ::CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

namespace {

bool IsFolder(const std::wstring& wide) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

void MakeFolders(const std::string& path) {
    if (path.empty()) return;
    const std::wstring wide = windows::WidePath(path);
    if (IsFolder(wide)) return;
    const std::string parent = ExtractFilePath(path);
    if (!parent.empty() && parent != path) MakeFolders(parent);
    if (::CreateDirectoryW(wide.c_str(), nullptr) != 0) return;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS && IsFolder(wide)) return; // made by someone else meanwhile
    throw EInOutError(static_cast<int>(error), path);
}

} // namespace psdkvx
