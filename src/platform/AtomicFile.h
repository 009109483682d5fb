// Writing a file so that a failure never costs the file that was there before:
// the bytes go to a temporary file in the same folder, which replaces the target
// only once everything was written and flushed.
//
// A program that is killed cannot remove its temporary file. On Linux the file has no name
// until it is complete (O_TMPFILE, posix/UnnamedFile.h), so a kill leaves nothing, but for the
// moment between naming it and renaming it over the target. Where the file system cannot make
// such a file (and on other systems) it has a name from the start. Either name is one of a few
// that only this target's temporary files take (TemporaryName.h), and the file is held (locked,
// or open without sharing) until it is in place: writing the same target again removes what a
// killed program left there, never the file of one still running.
#pragma once

#include "toolkit/ByteSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace psdkvx {

// How a file that cannot be created is reported: the byte-stream files (PNGs) raise
// "Cannot create file <path>", the text files (the project file) an input/output error
// such as "File access denied".
enum class TCreateFailure { FileCreateError, InOutError };

class TAtomicFile : public TByteSink {
  public:
    // Creates the temporary file beside path. Throws as onCreateFailure says when the target is
    // write-protected or the temporary file cannot be created.
    explicit TAtomicFile(std::string path, TCreateFailure onCreateFailure = TCreateFailure::FileCreateError);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile() override;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    // Every EInOutError names the target: "PATH: Disk full".
    // Throws EInOutError when the disk does not take every byte.
    void Write(const std::uint8_t* data, std::size_t count) override;
    using TByteSink::Write;
    // Writes what is buffered and closes the temporary file for writing; it stays aside,
    // complete but not in place and still held, until Commit (or is removed by the
    // destructor). Throws EInOutError.
    void Close();
    // Closes the temporary file unless Close did, and renames it over the target. Throws
    // EInOutError, or EFCreateError for a byte-stream file whose target cannot be replaced.
    void Commit();

    const std::string& Path() const { return path_; }

  private:
    void FlushBuffer();
    // What each system gives: throwing the system's "bad handle" error unless the file takes
    // writes now; writing all count bytes or throwing; throwing "Disk full".
    void CheckWritable() const;
    void WriteAll(const std::uint8_t* data, std::size_t count);
    [[noreturn]] void ThrowDiskFull() const;
    void Name(); // gives the unnamed temporary file its name beside the target

    std::string path_;
    TCreateFailure onCreateFailure_; // also how a target that cannot be replaced is reported
    std::string tempPath_;
    std::intptr_t handle_ = -1; // the system's handle of the temporary file; -1 once closed
    std::intptr_t held_ = -1;   // the handle that holds it until it is in place
    bool unnamed_ = false;      // it has no name yet (tempPath_ is the one it will be given)
    bool committed_ = false;
    std::vector<std::uint8_t> buffer_;
};

} // namespace psdkvx
