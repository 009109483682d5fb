// Where a document's bytes come from: memory that already holds them, or a file, read whole
// when it is small and piece by piece otherwise. Readers ask for a range and get a view of
// it, in place or copied into a buffer of their own, so a large file is never held whole.
#pragma once

#include "toolkit/UninitBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace psdkvx {

class TRandomAccessFile;

// A reusable buffer for ranges read from a file; its bytes are not initialised.
class TReadBuffer {
  public:
    // Room for size bytes; what it held before is not kept when it grows.
    std::uint8_t* Reserve(std::size_t size) {
        if (size > bytes_.size()) bytes_ = TUninitBytes(size);
        return bytes_.data();
    }

  private:
    TUninitBytes bytes_;
};

class TByteSource {
  public:
    virtual ~TByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The count bytes at offset, which the caller has checked lie inside Size(); valid until
    // buffer is used again. Throws EFOpenError when the file can no longer be read.
    virtual std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                               TReadBuffer& buffer) const = 0;
    // Says that the bytes from offset to the end will be read soon (no effect on memory).
    virtual void WillRead(std::uint64_t) const {}
    // Whether the bytes may have changed since the source was opened, so that views taken
    // before and after could come from two versions of a file. Bytes held in memory never do.
    virtual bool Changed() const { return false; }
};

class TMemorySource final : public TByteSource {
  public:
    explicit TMemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count, TReadBuffer&) const override {
        return bytes_.subspan(static_cast<std::size_t>(offset), count);
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

class TFileSource final : public TByteSource {
  public:
    // path names the file in the error raised when it can no longer be read.
    TFileSource(const TRandomAccessFile& file, std::string path) : file_(file), path_(std::move(path)) {}
    std::uint64_t Size() const override;
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       TReadBuffer& buffer) const override;
    void WillRead(std::uint64_t offset) const override;
    bool Changed() const override;

  private:
    const TRandomAccessFile& file_;
    std::string path_;
};

// The document file at path as a source: read whole when it is small (one read instead of a
// few for every channel), else kept open and read a piece at a time, for as long as the
// source lives. Throws EFOpenError when the file cannot be opened or read.
std::shared_ptr<const TByteSource> OpenDocumentFile(const std::string& path);

} // namespace psdkvx
