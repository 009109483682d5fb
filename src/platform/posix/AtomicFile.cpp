#include "platform/AtomicFile.h"

#include "BackgroundClose.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/Tuning.h"
#include "platform/WriteFault.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {

namespace {

// The handle is a file descriptor here.
int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

[[noreturn]] void ThrowInOut(int errnoValue, const std::string& path) {
    throw EInOutError(errnoValue, path);
}

// A file without any write permission bit is the equivalent of a read-only file:
// it is not replaced, even by a user whom the system would let do it.
bool IsWriteProtected(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The umask can only be read by setting it, and setting it while other threads create files
// would give their files the wrong permissions. So it is read once while the program starts,
// before main and before any thread exists (no static object of the program starts one).
const mode_t kProcessUmask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
}();

std::size_t NameLimit(const std::string& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

} // namespace

TAtomicFile::TAtomicFile(std::string path, TCreateFailure onCreateFailure)
    : path_(std::move(path)), onCreateFailure_(onCreateFailure) {
    auto fail = [&](int errnoValue) {
        if (onCreateFailure == TCreateFailure::InOutError) throw EInOutError(errnoValue, path_);
        throw EFCreateError(path_);
    };
    if (IsWriteProtected(path_)) fail(EACCES);
    const std::string folder = ExtractFilePath(path_);
    // The final name must fit the file system too, or the rename would fail only at the end.
    if (ExtractFileName(path_).size() > NameLimit(folder)) fail(ENAMETOOLONG);
    // The temporary name is short and hidden whatever the target's name is.
    std::string pattern = JoinPath(folder, ".psdkvx-XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) fail(errno);
    handle_ = fd;
    tempPath_ = pattern;
    // mkstemp creates the file private; give it the permissions a new file would have.
    ::fchmod(fd, 0666 & ~kProcessUmask);
    buffer_.reserve(kFileWriteBufferBytes);
}

TAtomicFile::~TAtomicFile() {
    if (handle_ >= 0) ::close(Descriptor(handle_));
    if (!committed_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void TAtomicFile::Write(const std::uint8_t* data, std::size_t count) {
    if (committed_ || handle_ < 0) throw EInOutError(EBADF, path_);
    if (buffer_.size() + count > kFileWriteBufferBytes) FlushBuffer();
    if (count >= kFileWriteBufferBytes) {
        buffer_.assign(data, data + count);
        FlushBuffer();
        return;
    }
    buffer_.insert(buffer_.end(), data, data + count);
}

void TAtomicFile::FlushBuffer() {
    const std::uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    const std::size_t allowed = WriteFaultAllows(left);
    const bool fault = allowed < left;
    left = allowed;
    while (left > 0) {
        ssize_t n = ::write(Descriptor(handle_), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowInOut(errno, path_);
        }
        if (n == 0) ThrowInOut(ENOSPC, path_);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fault) ThrowInOut(ENOSPC, path_);
    buffer_.clear();
}

void TAtomicFile::Close() {
    if (committed_ || handle_ < 0) throw EInOutError(EBADF, path_);
    FlushBuffer();
    // No fsync: a failing disk shows in write and close already, and waiting for the platter
    // on every PNG would cost more than the export itself on documents of many small layers.
    const int fd = Descriptor(handle_);
    handle_ = -1;
    std::vector<std::uint8_t>().swap(buffer_); // a closed file waiting its turn holds no buffer
    if (::close(fd) != 0) ThrowInOut(errno, path_);
}

void TAtomicFile::Commit() {
    if (committed_ || tempPath_.empty()) throw EInOutError(EBADF, path_);
    if (handle_ >= 0) Close();
    // The file being replaced, held so that freeing its blocks happens when it is closed in
    // the background rather than inside the rename (no descriptor when there is none).
    const int replaced = ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0) ::close(replaced);
        if (onCreateFailure_ == TCreateFailure::FileCreateError) throw EFCreateError(path_);
        ThrowInOut(error, path_);
    }
    committed_ = true;
    if (replaced >= 0) CloseInBackground(replaced);
}

} // namespace psdkvx
