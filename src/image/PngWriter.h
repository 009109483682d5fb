// A whole PNG file from rows of pixels: signature, IHDR, the IDAT chunks, IEND.
#pragma once

#include "PixelRows.h"
#include "PngEncoder.h"
#include "platform/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace psdkvx {

class TByteSink;

// Raised when an image without rows or columns is to be saved: the PNG format admits none.
class EEmptyImage : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Writes the rows as a PNG byte stream at this zlib level. An image of fewer than two pieces of
// pieceBytes is one zlib stream; a larger one is always deflated in pieces cut where the image
// alone decides, `threads` of them at a time (0: one per processor). The bytes are the same
// whatever `threads` is. Throws EEmptyImage for an image without rows or columns (the PNG format
// admits none), EDeflateError, and whatever the rows or the sink throw.
void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes = kParallelPieceBytes);

// The same PNG written to path through a temporary file that replaces path only when it is
// complete; returns the file's size in bytes. Throws EFCreateError("Cannot create file <path>")
// or EInOutError besides.
std::uint64_t WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

// A PNG written whole and closed in its temporary file beside its path, not yet in place:
// file->Commit() puts it there; dropping it removes the temporary file.
struct TPendingPng {
    std::unique_ptr<TAtomicFile> file;
    std::uint64_t bytes = 0; // the file's size
};

// WritePngFile but for the last step: the PNG is left aside until it is committed. Throws as
// WritePngFile.
TPendingPng WritePngAside(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

} // namespace psdkvx
