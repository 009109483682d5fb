#include "ByteSource.h"

#include "platform/FileErrors.h"
#include "platform/RandomAccessFile.h"
#include "psd/Tuning.h"

namespace psdkvx {

namespace {

// A document file kept open for as long as layers decode rows from it.
class TOpenFileSource final : public TByteSource {
  public:
    explicit TOpenFileSource(const std::string& path) : file_(path), source_(file_, path) {}
    const TRandomAccessFile& File() const { return file_; }
    std::uint64_t Size() const override { return source_.Size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       TReadBuffer& buffer) const override {
        return source_.View(offset, count, buffer);
    }
    void WillRead(std::uint64_t offset) const override { source_.WillRead(offset); }
    bool Changed() const override { return source_.Changed(); }

  private:
    TRandomAccessFile file_;
    TFileSource source_;
};

// A small document file read whole.
class TWholeFileSource final : public TByteSource {
  public:
    TWholeFileSource(const TRandomAccessFile& file, const std::string& path) {
        const auto size = static_cast<std::size_t>(file.Size());
        std::uint8_t* bytes = bytes_.Reserve(size);
        if (!file.ReadAt(0, bytes, size)) throw EFOpenError(path);
        // One read, but not one moment: a program writing the file meanwhile may have given it
        // pieces of two versions.
        changed_ = file.ChangedSinceOpened();
        source_ = TMemorySource({bytes, size});
    }
    std::uint64_t Size() const override { return source_.Size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       TReadBuffer& buffer) const override {
        return source_.View(offset, count, buffer);
    }
    bool Changed() const override { return changed_; }

  private:
    TReadBuffer bytes_;
    TMemorySource source_{{}};
    bool changed_ = false;
};

} // namespace

std::uint64_t TFileSource::Size() const {
    return file_.Size();
}

std::span<const std::uint8_t> TFileSource::View(std::uint64_t offset, std::size_t count,
                                                TReadBuffer& buffer) const {
    std::uint8_t* bytes = buffer.Reserve(count);
    // A file cut short by another program since it was opened cannot be read any further.
    if (!file_.ReadAt(offset, bytes, count)) throw EFOpenError(path_);
    return {bytes, count};
}

void TFileSource::WillRead(std::uint64_t offset) const {
    if (offset < file_.Size()) file_.WillRead(offset, file_.Size() - offset);
}

bool TFileSource::Changed() const {
    return file_.ChangedSinceOpened();
}

std::shared_ptr<const TByteSource> OpenDocumentFile(const std::string& path) {
    auto file = std::make_shared<const TOpenFileSource>(path);
    if (file->Size() > kWholeFileBytes) return file;
    // The file is closed once it has been read whole.
    return std::make_shared<const TWholeFileSource>(file->File(), path);
}

} // namespace psdkvx
