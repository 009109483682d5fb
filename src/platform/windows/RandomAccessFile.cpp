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

// A read given its offset (OVERLAPPED) costs a round trip to Wine's server, some 50 us, more
// than reading 64 KiB from the cache; a seek and a plain read cost a few microseconds. The two
// share the file's position, so they are made together under this lock (held for as long as
// the copy of one piece takes).
struct TRandomAccessFile::TSeekLock {
    SRWLOCK lock = SRWLOCK_INIT;
};

namespace {

class TLocked {
  public:
    explicit TLocked(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~TLocked() { ::ReleaseSRWLockExclusive(&lock_); }
    TLocked(const TLocked&) = delete;
    TLocked& operator=(const TLocked&) = delete;

  private:
    SRWLOCK& lock_;
};

} // namespace

TRandomAccessFile::TRandomAccessFile(const std::string& path) {
    // Others may read the file while we do, but nobody may change it under us.
    const std::wstring wide = windows::WidePath(path);
    const HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const auto error = static_cast<int>(::GetLastError());
        // A folder cannot be opened this way at all: Windows says only that access is denied.
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            throw EFOpenError(path, kNotRegularFileText);
        throw EFOpenError(path, OpenErrorText(error));
    }
    // Only a file on a disk: no pipe, no console, no device, no folder. (The standard information
    // says both whether it is a folder and its size; GetFileInformationByHandle would ask the
    // volume too, which under Wine costs more than reading a small file.)
    FILE_STANDARD_INFO info{};
    const auto refuse = [&](const std::string& fact) {
        ::CloseHandle(file);
        throw EFOpenError(path, fact);
    };
    if (::GetFileType(file) != FILE_TYPE_DISK) refuse(kNotRegularFileText);
    if (::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) == 0)
        refuse(OpenErrorText(static_cast<int>(::GetLastError())));
    if (info.Directory) refuse(kNotRegularFileText);
    if (info.EndOfFile.QuadPart < 0) refuse(kUnreadableFileText);
    handle_ = reinterpret_cast<std::intptr_t>(file);
    size_ = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
    seekLock_ = std::make_unique<TSeekLock>();
}

TRandomAccessFile::~TRandomAccessFile() {
    ::CloseHandle(Handle(handle_));
}

bool TRandomAccessFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
    if (count == 0) return true;
    const TLocked locked(seekLock_->lock);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
        ::SetFilePointerEx(Handle(handle_), at, nullptr, FILE_BEGIN) == 0)
        return false;
    while (count > 0) {
        const DWORD wanted = static_cast<DWORD>(std::min(count, kMostPerRead));
        DWORD got = 0;
        if (::ReadFile(Handle(handle_), buffer, wanted, &got, nullptr) == 0 || got == 0) return false;
        buffer += got;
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
