// Writing a PNG file from rows of pixels: signature, IHDR, the IDAT chunks, IEND. Every PNG
// the program writes comes from WritePng: the layer image's SaveToStream and SaveToFile, and
// the save's files (WritePngAside).
#pragma once

#include "PixelRows.h"
#include "image/Tuning.h"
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

// Raised when zlib cannot start or carry on compressing (memory exhausted).
class EDeflateError : public std::runtime_error {
  public:
    explicit EDeflateError(int zlibResult);
    int ZlibResult() const { return zlibResult_; }

  private:
    int zlibResult_;
};

// Whether the PNG of these rows is deflated in pieces that several threads can share: an image
// of two pieces of pieceBytes filtered bytes or more. A smaller one is one zlib stream on one
// thread, whatever WritePng's `threads` says.
bool IsDeflatedInPieces(const TPixelRows& rows, std::size_t pieceBytes = kDeflatePieceBytes);

// Writes the rows as a PNG byte stream at this zlib level. An image deflated in pieces (see
// IsDeflatedInPieces) is cut where the image and pieceBytes alone decide and its pieces are
// deflated `threads` at a time (0: one per processor); the bytes are the same whatever
// `threads` is. Throws EEmptyImage for an image without rows or columns, EDeflateError, and
// whatever the rows or the sink throw.
void WritePng(const TPixelRows& rows, int level, TByteSink& stream, unsigned threads,
              std::size_t pieceBytes = kDeflatePieceBytes);

// The same PNG written to path through a temporary file that replaces path only when it is
// complete; returns the file's size in bytes. Throws EFCreateError("Cannot create file <path>")
// or EInOutError besides.
std::uint64_t WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

// A PNG written whole and closed in its temporary file beside its path, not yet in place:
// file->Commit() puts it there; dropping it removes the temporary file. When the file already
// at path holds exactly these bytes, the PNG is unchanged: it need not (and should not) be put
// in place, so that the file keeps its modification time.
struct TPendingPng {
    std::unique_ptr<TAtomicFile> file;
    std::uint64_t bytes = 0; // the file's size
    bool changed = true;     // the file at path differs from these bytes, or there is none
};

// WritePngFile but for the last step: the PNG is left aside until it is committed. Throws as
// WritePngFile.
TPendingPng WritePngAside(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

} // namespace psdkvx
