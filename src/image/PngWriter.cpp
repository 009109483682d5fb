#include "PngWriter.h"

#include "platform/AtomicFile.h"
#include "platform/WorkerPool.h"

namespace psdkvx {

namespace {

void CheckSaveable(const TPixelRows& rows) {
    if (rows.Width() == 0 || rows.Height() == 0)
        throw EEmptyImage("An image of " + std::to_string(rows.Width()) + " x " +
                          std::to_string(rows.Height()) +
                          " pixels has no pixels and cannot be saved as a PNG file");
}

} // namespace

void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes) {
    CheckSaveable(rows);
    threads = ThreadCount(threads);
    TPngChunkWriter chunks(stream);
    chunks.Signature();
    chunks.IHDR(rows.Width(), rows.Height(),
                static_cast<std::uint8_t>(rows.IsTransparent() ? TColourType::RGBA : TColourType::RGB));
    TIdatWriter idat(chunks);
    if (threads == 1 || PieceCount(rows, pieceBytes) < 2)
        DeflateRowsToIdat(rows, level, idat);
    else
        DeflateRowsInPieces(rows, level, idat, threads, pieceBytes);
    idat.Finish();
    chunks.IEND();
}

void WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads) {
    CheckSaveable(rows); // before the temporary file exists
    TAtomicFile file(path);
    WritePng(rows, level, file, threads);
    file.Commit();
}

} // namespace psdkvx
