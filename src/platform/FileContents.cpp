#include "MappedFile.h"

#include "FileErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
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

// Reads the whole file when it cannot be mapped; false when a read fails or the file shrank.
bool ReadAll(int fd, std::uint8_t* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

TMappedFile::TMappedFile(const std::string& path) {
    TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) throw EFOpenError(path);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        throw EFOpenError(path);
    size_ = static_cast<std::size_t>(info.st_size);
    if (size_ == 0) return; // nothing to map; Bytes() is empty

    void* mapping = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (mapping != MAP_FAILED) {
        data_ = static_cast<const std::uint8_t*>(mapping);
        mapped_ = true;
        return;
    }
    auto* buffer = new (std::nothrow) std::uint8_t[size_];
    if (buffer == nullptr || !ReadAll(file.Get(), buffer, size_)) {
        delete[] buffer;
        throw EFOpenError(path);
    }
    data_ = buffer;
}

TMappedFile::~TMappedFile() {
    if (mapped_)
        ::munmap(const_cast<std::uint8_t*>(data_), size_);
    else
        delete[] data_;
}

} // namespace psdkvx
