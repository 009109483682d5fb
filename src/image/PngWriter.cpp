/*
 * Turns rows of pixels into a complete PNG stream, deflating the image either as one zlib stream
 * or as one joined from pieces. That choice rests on the image and pieceBytes, not on the thread
 * count.
 */
#include "PngWriter.h"

#include "PngChunks.h"
#include "PngDeflate.h"
#include "PngSplitDeflate.h"
#include "toolkit/WorkerPool.h"

#include <string>

namespace psdkvx {

void CheckSaveable(const TPixelRows& rows) {
    if (rows.Width() == 0 || rows.Height() == 0)
        throw EEmptyImage("An image of " + std::to_string(rows.Width()) + " x " +
                          std::to_string(rows.Height()) +
                          " pixels has no pixels and cannot be saved as a PNG file");
}

bool IsDeflatedInPieces(const TPixelRows& rows, std::size_t pieceBytes) {
    return PieceCount(rows, pieceBytes) >= 2;
}

void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes) {
    // This comes before the signature, so an image without pixels throws while the sink is still
    // untouched.
    CheckSaveable(rows);
    threads = ThreadCount(threads);
    TPngChunkWriter chunks(stream);
    chunks.Signature();
    chunks.IHDR(rows.Width(), rows.Height(), rows.Format());
    TIdatWriter idat(chunks);
    if (IsDeflatedInPieces(rows, pieceBytes))
        DeflateRowsInPieces(rows, level, idat, threads, pieceBytes);
    else
        DeflateRowsToIdat(rows, level, idat);
    idat.Finish();
    chunks.IEND();
}

} // namespace psdkvx
