#include "platform/AtomicFile.h"

#include "BackgroundClose.h"
#include "UnnamedFile.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/TemporaryName.h"
#include "platform/Tuning.h"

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
        throw EFCreateError(path_, InOutErrorText(errnoValue));
    };
    if (IsWriteProtected(path_)) fail(EACCES);
    const std::string folder = ExtractFilePath(path_);
    // The final name must fit the file system too, or the rename would fail only at the end.
    if (ExtractFileName(path_).size() > NameLimit(folder)) fail(ENAMETOOLONG);
    const std::string name = ExtractFileName(path_);
    // What a killed program left while writing this target goes (one still running holds its file).
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
        RemoveIfLeftOver(JoinPath(folder, TemporaryName(name, slot)));
    const TUnnamedFile unnamed = OpenUnnamedFile(folder);
    if (unnamed.error != 0) fail(unnamed.error);
    if (unnamed.fd >= 0) {
        handle_ = unnamed.fd;
        unnamed_ = true;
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

void TAtomicFile::CheckWritable() const {
    if (committed_ || handle_ < 0) throw EInOutError(EBADF, path_);
}

void TAtomicFile::WriteAll(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(Descriptor(handle_), data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowInOut(errno, path_);
        }
        if (n == 0) ThrowDiskFull();
        data += n;
        count -= static_cast<std::size_t>(n);
    }
}

void TAtomicFile::ThrowDiskFull() const {
    ThrowInOut(ENOSPC, path_);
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
    const int replaced = HoldReplacedFile(path_);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0) ::close(replaced);
        if (onCreateFailure_ == TCreateFailure::FileCreateError)
            throw EFCreateError(path_, InOutErrorText(error));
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
    for (unsigned attempt = 0, slot = 0;; ++attempt) {
        if (slot == kTemporarySlots || attempt == 2 * kTemporarySlots) ThrowInOut(EEXIST, path_);
        const std::string candidate = JoinPath(folder, TemporaryName(name, slot));
        if (NameUnnamedFile(Descriptor(held_), candidate)) {
            tempPath_ = candidate;
            unnamed_ = false;
            return;
        }
        if (errno != EEXIST) ThrowInOut(errno, path_);
        if (!RemoveIfLeftOver(candidate)) ++slot;
    }
}

} // namespace psdkvx
