#include "PngWriter.h"

#include "PngChunks.h"
#include "PngDeflate.h"
#include "PngSplitDeflate.h"
#include "platform/AtomicFile.h"
#include "platform/ExistingFile.h"
#include "toolkit/WorkerPool.h"

namespace psdkvx {

namespace {

void CheckSaveable(const TPixelRows& rows) {
    if (rows.Width() == 0 || rows.Height() == 0)
        throw EEmptyImage("An image of " + std::to_string(rows.Width()) + " x " +
                          std::to_string(rows.Height()) +
                          " pixels has no pixels and cannot be saved as a PNG file");
}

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

bool IsDeflatedInPieces(const TPixelRows& rows, std::size_t pieceBytes) {
    return PieceCount(rows, pieceBytes) >= 2;
}

void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes) {
    CheckSaveable(rows);
    threads = ThreadCount(threads);
    TPngChunkWriter chunks(stream);
    chunks.Signature();
    chunks.IHDR(rows.Width(), rows.Height(), rows.IsTransparent() ? TColourType::RGBA : TColourType::RGB);
    TIdatWriter idat(chunks);
    if (IsDeflatedInPieces(rows, pieceBytes))
        DeflateRowsInPieces(rows, level, idat, threads, pieceBytes);
    else
        DeflateRowsToIdat(rows, level, idat);
    idat.Finish();
    chunks.IEND();
}

std::uint64_t WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads) {
    TPendingPng png = WritePngAside(rows, level, path, threads);
    if (png.changed) png.file->Commit();
    return png.bytes;
}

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

} // namespace psdkvx
