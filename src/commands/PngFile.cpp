#include "PngFile.h"

#include "image/PngWriter.h"
#include "platform/ExistingFile.h"

namespace psdkvx {

namespace {

// Passes bytes on, compares them with the file already there and counts them: the size of a
// file without asking the file system.
class TCountingSink : public TByteSink {
  public:
    TCountingSink(TByteSink& inner, TExistingFileComparison& existing) : inner_(inner), existing_(existing) {}
    void Write(const std::uint8_t* data, std::size_t count) override {
        inner_.Write(data, count);
        existing_.Compare(data, count);
        bytes_ += count;
    }
    using TByteSink::Write;
    std::uint64_t Bytes() const { return bytes_; }

  private:
    TByteSink& inner_;
    TExistingFileComparison& existing_;
    std::uint64_t bytes_ = 0;
};

} // namespace

TPendingPng WritePngAside(const TPixelRows& rows, int level, const std::string& path, unsigned threads) {
    CheckSaveable(rows); // before the temporary file exists
    TPendingPng png;
    png.file = std::make_unique<TAtomicFile>(path);
    TExistingFileComparison existing(path);
    TCountingSink counted(*png.file, existing);
    WritePng(rows, level, counted, threads);
    png.file->Close();
    png.bytes = counted.Bytes();
    png.changed = !existing.Same();
    return png;
}

std::uint64_t WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads) {
    TPendingPng png = WritePngAside(rows, level, path, threads);
    if (png.changed) png.file->Commit();
    return png.bytes;
}

void SaveToFile(const TPNGObject& image, const std::string& path) {
    WritePngFile(image, image.CompressionLevel(), path, 1);
}

} // namespace psdkvx
