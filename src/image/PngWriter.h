// Encoding rows of pixels as a PNG byte stream: signature, IHDR, the IDAT chunks, IEND. Every
// PNG the program writes comes from WritePng, into any byte sink; where the bytes go (a file
// replaced safely, memory) is the sink's business.
#pragma once

#include "PixelRows.h"
#include "PngErrors.h"
#include "image/Tuning.h"

#include <cstddef>

namespace psdkvx {

class TByteSink;

// Whether the PNG of these rows is deflated in pieces that several threads can share: an image
// of two pieces of pieceBytes filtered bytes or more. A smaller one is one zlib stream on one
// thread, whatever WritePng's `threads` says.
bool IsDeflatedInPieces(const TPixelRows& rows, std::size_t pieceBytes = kDeflatePieceBytes);

// Writes the rows as a PNG byte stream at this zlib level, in the colour type and bit depth of
// their format. An image deflated in pieces (see IsDeflatedInPieces) is cut where the image and
// pieceBytes alone decide and its pieces are deflated `threads` at a time (0: one per
// processor); the bytes are the same whatever `threads` is. Throws EEmptyImage for an image
// without rows or columns, EDeflateError, and whatever the rows or the sink throw.
void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes = kDeflatePieceBytes);

// Throws EEmptyImage for rows a PNG cannot hold (no rows or no columns), before anything is
// written: a caller that opens a file for them checks first.
void CheckSaveable(const TPixelRows& rows);

} // namespace psdkvx
