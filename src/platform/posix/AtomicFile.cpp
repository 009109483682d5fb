#include "platform/AtomicFile.h"

#include "BackgroundClose.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/TemporaryName.h"
#include "platform/Tuning.h"
#include "platform/WriteFault.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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

// Whether a file made without a name could be given one later: through /proc/self/fd.
bool UnnamedFilesPossible() {
    static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
    return procFds;
}

// A folder whose file system makes no file without a name (most local ones on Linux do):
// EOPNOTSUPP, or EISDIR from kernels older than O_TMPFILE.
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Removes the file at path when it is a temporary file that no running program holds: one
// left by a program that was killed. True when the name is free now.
bool RemoveIfLeftOver(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    bool free = false;
    struct stat held {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // A file just made with a name is empty for the moment before its maker locks it.
        const bool beingMade = held.st_size == 0 && std::time(nullptr) - held.st_mtime < 5;
        struct stat there {};
        if (!beingMade && ::lstat(path.c_str(), &there) == 0 && there.st_dev == held.st_dev &&
            there.st_ino == held.st_ino)
            free = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }
    ::close(fd);
    return free;
}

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
    const std::string name = ExtractFileName(path_);
    // What a killed program left while writing this target goes (one still running holds its file).
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
        RemoveIfLeftOver(JoinPath(folder, TemporaryName(name, slot)));
    if (UnnamedFilesPossible()) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && !NoUnnamedFiles(errno)) fail(errno);
        if (fd >= 0) {
            handle_ = fd;
            unnamed_ = true;
        }
    }
    // Each name is tried once more after what a killed program left under it was removed.
    for (unsigned attempt = 0, slot = 0; !unnamed_; ++attempt) {
        if (slot == kTemporarySlots || attempt == 2 * kTemporarySlots) fail(EEXIST);
        const std::string candidate = JoinPath(folder, TemporaryName(name, slot));
        const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            handle_ = fd;
            tempPath_ = candidate;
            break;
        }
        if (errno != EEXIST) fail(errno);
        if (!RemoveIfLeftOver(candidate)) ++slot;
    }
    // Give it the permissions a new file would have.
    ::fchmod(Descriptor(handle_), 0666 & ~kProcessUmask);
    // Held, and locked, until it is in place; the handle writing it may close before.
    ::flock(Descriptor(handle_), LOCK_EX);
    held_ = ::dup(Descriptor(handle_));
    if (held_ < 0) {
        const int error = errno;
        ::close(Descriptor(handle_));
        handle_ = -1;
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        tempPath_.clear();
        fail(error);
    }
    buffer_.reserve(kFileWriteBufferBytes);
}

TAtomicFile::~TAtomicFile() {
    if (handle_ >= 0) ::close(Descriptor(handle_));
    // An unnamed file needs no removing; a named one is removed while still held.
    if (!committed_ && !tempPath_.empty() && !unnamed_) ::unlink(tempPath_.c_str());
    if (held_ >= 0) ::close(Descriptor(held_));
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
    // The file stays open (and locked) through held_; this close reports what the file system
    // could not write.
    if (::close(fd) != 0) ThrowInOut(errno, path_);
}

void TAtomicFile::Commit() {
    if (committed_ || held_ < 0) throw EInOutError(EBADF, path_);
    if (handle_ >= 0) Close();
    if (unnamed_) Name();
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
    ::close(Descriptor(held_));
    held_ = -1;
}

void TAtomicFile::Name() {
    // A name of its own beside the target, the moment before the rename; taken from a killed
    // program's leftover when nobody holds that.
    const std::string folder = ExtractFilePath(path_);
    const std::string name = ExtractFileName(path_);
    const std::string source = ProcPath(Descriptor(held_));
    for (unsigned attempt = 0, slot = 0;; ++attempt) {
        if (slot == kTemporarySlots || attempt == 2 * kTemporarySlots) ThrowInOut(EEXIST, path_);
        const std::string candidate = JoinPath(folder, TemporaryName(name, slot));
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempPath_ = candidate;
            unnamed_ = false;
            return;
        }
        if (errno != EEXIST) ThrowInOut(errno, path_);
        if (!RemoveIfLeftOver(candidate)) ++slot;
    }
}

} // namespace psdkvx
