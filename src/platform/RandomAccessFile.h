// A regular file opened for reading at any offset, a piece at a time.
//
// The file is read rather than mapped: a mapping turns a file that another program cuts
// short while we read it into a crash, a read turns it into an error. Reading pieces into
// buffers that are reused also keeps a large document from costing its whole size in fresh
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace psdkvx {

class TRandomAccessFile {
  public:
    // Throws EFOpenError ("Cannot open file <path>", and why: "File not found", "not a regular
    // file") when path is not a regular file we can read.
    explicit TRandomAccessFile(const std::string& path);
    ~TRandomAccessFile();
    TRandomAccessFile(const TRandomAccessFile&) = delete;
    TRandomAccessFile& operator=(const TRandomAccessFile&) = delete;

    // The size when the file was opened.
    std::uint64_t Size() const { return size_; }
    // Reads count bytes at offset into buffer; false when the read fails or the file ends
    // first (it shrank after it was opened). Safe to call from several threads at once.
    bool ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const;
    // Tells the system that count bytes at offset will be read soon, so that it can start
    // reading them from the disk now. Only a hint.
    void WillRead(std::uint64_t offset, std::uint64_t count) const;
    // Whether another program wrote the file since it was opened (its size or modification
    // time moved): bytes read before and after may belong to two versions of it.
    bool ChangedSinceOpened() const;

  private:
    // Where a read at an offset is made of a seek and a read (Windows), the lock that keeps
    // the two together.
    struct TSeekLock;

    std::intptr_t handle_ = -1; // the system's handle of the open file
    std::uint64_t size_ = 0;
    std::int64_t modified_ = 0; // when opened, in the system's own units
    std::unique_ptr<TSeekLock> seekLock_;
};

} // namespace psdkvx
