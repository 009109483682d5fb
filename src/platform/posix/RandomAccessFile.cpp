#include "platform/RandomAccessFile.h"

#include "ModifiedTime.h"
#include "ReadAhead.h"
#include "platform/FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {

namespace {

// The handle is a file descriptor here.
int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

} // namespace

// pread takes the offset itself: no lock.
struct TRandomAccessFile::TSeekLock {};

TRandomAccessFile::TRandomAccessFile(const std::string& path) {
    // Opened without blocking: opening a named pipe for reading would otherwise wait for a
    // writer, for ever if none comes, and nothing could stop it. Only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(path, OpenErrorText(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw EFOpenError(path, OpenErrorText(error));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (!S_ISREG(info.st_mode) || info.st_size < 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        throw EFOpenError(path, S_ISREG(info.st_mode) ? kUnreadableFileText : kNotRegularFileText);
    }
    handle_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
    modified_ = ModifiedNanoseconds(info);
}

TRandomAccessFile::~TRandomAccessFile() {
    ::close(Descriptor(handle_));
}

bool TRandomAccessFile::ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const {
    while (count > 0) {
        const ssize_t got = ::pread(Descriptor(handle_), buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void TRandomAccessFile::WillRead(std::uint64_t offset, std::uint64_t count) const {
    HintReadAhead(Descriptor(handle_), offset, count);
}

bool TRandomAccessFile::ChangedSinceOpened() const {
    struct stat info {};
    if (::fstat(Descriptor(handle_), &info) != 0) return true;
    return static_cast<std::uint64_t>(info.st_size) != size_ || ModifiedNanoseconds(info) != modified_;
}

} // namespace psdkvx
