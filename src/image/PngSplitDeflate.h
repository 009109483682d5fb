// Inside the PNG writer (PngWriter.h is the way in): a large image's zlib stream built from
// pieces of rows deflated side by side on several threads.
#pragma once

#include "PixelRows.h"

#include <cstddef>

namespace psdkvx {

class TIdatWriter;

// How many pieces of about pieceBytes filtered bytes the rows make (before the last few are
// cut finer); an image of two or more is deflated in pieces.
std::size_t PieceCount(const TPixelRows& rows, std::size_t pieceBytes);

// One zlib stream built from pieces of about pieceBytes (the last few smaller), each deflated
// raw with the preceding 32 KiB as dictionary, the header and Adler-32 written here. Where the
// pieces are cut follows from the image and pieceBytes alone, so the bytes are the same for
// every thread count: `threads` only says how many pieces are deflated at a time (1: one after
// the other on this thread; more: on threads of their own while this one writes them in order).
void DeflateRowsInPieces(const TPixelRows& rows, int level, TIdatWriter& idat, unsigned threads,
                         std::size_t pieceBytes);

} // namespace psdkvx
