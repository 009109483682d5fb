// Errors raised by the file services, with the texts the user sees.
// Pure standard C++ so that the reader and the commands can raise them too.
#pragma once

#include <stdexcept>
#include <string>

namespace psdkvx {

// Base of every error the platform layer raises; what() is the user-facing text.
class EPlatformError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file %s": a file could not be opened for reading.
class EFOpenError : public EPlatformError {
  public:
    explicit EFOpenError(const std::string& path) : EPlatformError("Cannot open file " + path) {}
};

// "Cannot create file %s": a file could not be created for writing.
class EFCreateError : public EPlatformError {
  public:
    explicit EFCreateError(const std::string& path) : EPlatformError("Cannot create file " + path) {}
};

// The text of EInOutError for a system error code.
std::string InOutErrorText(int code);

// An input/output error raised for the operating system's error code (errno on POSIX systems,
// the system error code on Windows). The text names the cause as the run-time library words
// it: "File access denied", "Disk full", or "I/O error %d" with the code. On POSIX systems the
// library's own codes for the first two (5 and 112) are never mixed with errno values, which
// give other errors the same numbers (EIO is 5).
//
// With a path, the text names the file first: "PATH: File access denied"; the path and the
// cause are kept apart too, for a message that names the file in its own way.
class EInOutError : public EPlatformError {
  public:
    explicit EInOutError(int code, const std::string& path = {});
    int Code() const { return code_; }
    const std::string& Path() const { return path_; }
    std::string Fact() const { return InOutErrorText(code_); }

  private:
    int code_;
    std::string path_;
};

} // namespace psdkvx
