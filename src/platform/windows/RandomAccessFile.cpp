#include "platform/RandomAccessFile.h"

#include "WideText.h"
#include "platform/FileErrors.h"

#include <algorithm>
#include <windows.h>

namespace psdkvx {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// ReadFile takes a 32-bit count: larger reads are made of pieces of this size.
constexpr std::size_t kMostPerRead = std::size_t{1} << 30;

} // namespace

TRandomAccessFile::TRandomAccessFile(const std::string& path) {
    // Others may read the file while we do, but nobody may change it under us.
    const HANDLE file = ::CreateFileW(windows::WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw EFOpenError(path);
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER size{};
    // Only a file on a disk: no pipe, no console, no device, no folder.
    if (::GetFileType(file) != FILE_TYPE_DISK || ::GetFileInformationByHandle(file, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileSizeEx(file, &size) == 0 ||
        size.QuadPart < 0) {
        ::CloseHandle(file);
        throw EFOpenError(path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

TRandomAccessFile::~TRandomAccessFile() {
    ::CloseHandle(Handle(handle_));
}

bool TRandomAccessFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
    while (count > 0) {
        // The offset goes with each read, so reads from several threads never meet at a shared
        // file position.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min(count, kMostPerRead));
        DWORD got = 0;
        if (::ReadFile(Handle(handle_), buffer, wanted, &got, &at) == 0 || got == 0) return false;
        buffer += got;
        offset += got;
        count -= got;
    }
    return true;
}

void TRandomAccessFile::WillRead(std::uint64_t, std::uint64_t) const {
    // Windows reads ahead by itself; a hint for a range would need a mapping of the file.
}

bool TRandomAccessFile::ChangedSinceOpened() const {
    // Opened without letting others write: nobody could change it since.
    return false;
}

} // namespace psdkvx
