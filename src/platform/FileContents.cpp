/*
 * Reads a regular file into memory in one go: fstat gives the size, and ReadAll must fill exactly
 * that much. TDescriptor closes the file however the constructor ends, by a throw too.
 */
#include "FileContents.h"

#include "FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {

namespace {

class TDescriptor {
  public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    ~TDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

// False when a read fails or the file ends before size bytes (it shrank while we read).
bool ReadAll(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        // A signal interrupted the read before it took a byte; try again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        // A read may return less than asked: after 60 of 100 bytes, the next asks for 40 at offset
        // 60.
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

TFileContents::TFileContents(const std::string& path) {
    TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) throw EFOpenError(path);
    struct stat info {};
    // Asking the open descriptor, not the path, describes the very file being read, even if
    // another replaces it meanwhile.
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        throw EFOpenError(path);
    const auto size = static_cast<std::size_t>(info.st_size);
    try {
        bytes_.resize(size);
    } catch (const std::bad_alloc&) {
        throw EPlatformError("Out of memory while reading file " + path);
    }
    if (!ReadAll(file.Get(), bytes_.data(), size)) throw EFOpenError(path);
}

} // namespace psdkvx
