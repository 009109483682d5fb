// Errors about files, and the texts the user sees. Pure standard C++ so that the reader and the
// commands can raise them too.
#pragma once

#include <stdexcept>
#include <string>

namespace psdkvx {

// Base of every error the platform layer raises; what() is the user-facing text.
class EPlatformError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An error about one file, whoever raises it (the file services, the reader, the project file):
// the file's path and what is wrong with it, kept apart so that whoever shows it names the file
// as it does (commands/ErrorText), once. what() is "PATH: FACT", or the fact alone for an error
// that names no file.
class EFileError : public EPlatformError {
  public:
    EFileError(const std::string& path, const std::string& fact);
    const std::string& Path() const { return path_; }
    const std::string& Fact() const { return fact_; }

  protected:
    // An error whose whole text is worded otherwise ("Cannot open file PATH").
    EFileError(const std::string& path, const std::string& fact, const std::string& text);

  private:
    std::string path_;
    std::string fact_;
};

// Why a file is not read: it is no regular file (a named pipe, a device, a folder).
inline constexpr const char* kNotRegularFileText = "not a regular file";
// Why a file that was opened is not read: a read of it failed, or it was cut short since.
inline constexpr const char* kUnreadableFileText = "the file cannot be read";

// A file could not be opened for reading, or could no longer be read. what() is "Cannot open
// file PATH"; the fact says why ("File not found", "not a regular file").
class EFOpenError : public EFileError {
  public:
    explicit EFOpenError(const std::string& path, const std::string& fact = kUnreadableFileText);
};

// A file could not be created for writing. what() is "Cannot create file PATH"; the fact says
// why ("File access denied").
class EFCreateError : public EFileError {
  public:
    EFCreateError(const std::string& path, const std::string& fact);
};

// The text of EInOutError for a system error code.
std::string InOutErrorText(int code);

// Why a file could not be opened for reading, for a system error code: InOutErrorText's words,
// and on every system "File not found" for a file that is not there.
std::string OpenErrorText(int code);

// An input/output error raised for the operating system's error code (errno on POSIX systems,
// the system error code on Windows). The fact names the cause as the run-time library words
// it: "File access denied", "Disk full", or "I/O error %d" with the code. On POSIX systems the
// library's own codes for the first two (5 and 112) are never mixed with errno values, which
// give other errors the same numbers (EIO is 5).
//
// With a path, the text names the file first: "PATH: File access denied".
class EInOutError : public EFileError {
  public:
    explicit EInOutError(int code, const std::string& path = {});
    int Code() const { return code_; }

  private:
    int code_;
};

} // namespace psdkvx
