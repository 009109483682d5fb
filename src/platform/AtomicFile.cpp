#include "AtomicFile.h"

#include "FileErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {

namespace {

// Large enough that a PNG's 64 KiB IDAT chunks cost one system call each.
constexpr std::size_t kBufferSize = 256 * 1024;

[[noreturn]] void ThrowInOut(int errnoValue) {
    throw EInOutError(RunTimeErrorFromErrno(errnoValue));
}

// A file without any write permission bit is the equivalent of a read-only file:
// it is not replaced, even by a user whom the system would let do it.
bool IsWriteProtected(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

TAtomicFile::TAtomicFile(std::string path, TCreateFailure onCreateFailure) : path_(std::move(path)) {
    auto fail = [&](int errnoValue) {
        if (onCreateFailure == TCreateFailure::InOutError)
            throw EInOutError(RunTimeErrorFromErrno(errnoValue));
        throw EFCreateError(path_);
    };
    if (IsWriteProtected(path_)) fail(EACCES);
    std::string pattern = path_ + ".tmp-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) fail(errno);
    tempPath_ = pattern;
    // mkstemp creates the file private; give it the permissions a new file would have.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    buffer_.reserve(kBufferSize);
}

TAtomicFile::~TAtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void TAtomicFile::Write(const std::uint8_t* data, std::size_t count) {
    if (committed_ || fd_ < 0) throw EInOutError(EBADF);
    if (buffer_.size() + count > kBufferSize) FlushBuffer();
    if (count >= kBufferSize) {
        buffer_.assign(data, data + count);
        FlushBuffer();
        return;
    }
    buffer_.insert(buffer_.end(), data, data + count);
}

void TAtomicFile::FlushBuffer() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowInOut(errno);
        }
        if (n == 0) ThrowInOut(ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void TAtomicFile::Commit() {
    FlushBuffer();
    if (::fsync(fd_) != 0 && errno != EINVAL) ThrowInOut(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) ThrowInOut(errno);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) ThrowInOut(errno);
    committed_ = true;
}

} // namespace psdkvx
