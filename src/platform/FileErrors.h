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

// An input/output error; the text names the cause.
class EInOutError : public EPlatformError {
  public:
    explicit EInOutError(int errorCode);
    int ErrorCode() const { return errorCode_; }

  private:
    int errorCode_;
};

// The operating-system error numbers of the run-time library that have their own text.
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDiskFull = 112;

// Maps an errno value to the run-time library's error number (access denied and disk full
// get their own codes; anything else keeps its errno).
int RunTimeErrorFromErrno(int errnoValue);

// "File access denied", "Disk full" or "I/O error %d".
std::string InOutErrorText(int errorCode);

} // namespace psdkvx
