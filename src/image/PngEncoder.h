// The PNG encoder's two halves, kept apart so that each can be driven on its own: filtering
// rows of samples into PNG image data, and deflating that into IDAT chunks.
#pragma once

#include "PixelRows.h"
#include "PngChunks.h"
#include "platform/Tuning.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

struct z_stream_s;

namespace psdkvx {

enum class TColourType : std::uint8_t {
    RGB = 2,  // PNG colour type 2
    RGBA = 6, // PNG colour type 6
};

inline constexpr std::size_t kMaxIdatSize = 65535; // largest IDAT chunk written

// Raised when zlib cannot start or carry on compressing (memory exhausted).
class EDeflateError : public std::runtime_error {
  public:
    explicit EDeflateError(int zlibResult);
    int ZlibResult() const { return zlibResult_; }

  private:
    int zlibResult_;
};

// Bytes per pixel in the PNG data: 3 for RGB, 4 for RGBA.
inline std::size_t PngBytesPerPixel(const TPixelRows& rows) {
    return rows.IsTransparent() ? 4 : 3;
}
// One row of PNG data: the filter type byte and the filtered samples.
inline std::size_t PngFilteredRowSize(const TPixelRows& rows) {
    return 1 + PngBytesPerPixel(rows) * static_cast<std::size_t>(rows.Width());
}

// Writes rows first .. first + count - 1 as PNG image data into out: each row's filter type
// byte (Sub) and its Sub-filtered samples, count * PngFilteredRowSize(rows) bytes in all.
void FilterRows(const TPixelRows& rows, std::uint32_t first, std::uint32_t count, std::uint8_t* out);
// Sub-filters one row given as separate planes: planes[0..2] red, green and blue, planes[3]
// alpha when `alpha`; out receives the filter type byte and (3 or 4) x width samples.
void FilterPlanarRow(const std::uint8_t* const planes[4], std::size_t width, bool alpha, std::uint8_t* out);
// The same for a row of red, green, blue triples and, unless alpha is null, its alpha samples.
void FilterInterleavedRow(const std::uint8_t* colour, const std::uint8_t* alpha, std::size_t width,
                          std::uint8_t* out);

// zlib parameters every PNG is compressed with.
inline constexpr int kDeflateWindowBits = 15;
inline constexpr int kDeflateMemLevel = 8;

// Filtered bytes per piece of a large image's split deflate: kPieceBytes (Tuning.h).
inline constexpr std::size_t kParallelPieceBytes = kPieceBytes;

class TIdatWriter;

// Rows filtered a few at a time and fed to a single zlib stream at this level.
void DeflateRowsToIdat(const TPixelRows& rows, int level, TIdatWriter& idat);

// One zlib stream built from pieces of about pieceBytes (the last few smaller), each deflated
// raw with the preceding 32 KiB as dictionary, the header and Adler-32 written here. Where the
// pieces are cut follows from the image and pieceBytes alone, so the bytes are the same for
// every thread count: `threads` only says how many pieces are deflated at a time (1: one after
// the other on this thread; more: on threads of their own while this one writes them in order).
void DeflateRowsInPieces(const TPixelRows& rows, int level, TIdatWriter& idat, unsigned threads,
                         std::size_t pieceBytes);

// How many pieces of pieceBytes the image makes: below 2 it is written as one stream, from 2
// on always in pieces.
std::size_t PieceCount(const TPixelRows& rows, std::size_t pieceBytes = kParallelPieceBytes);

// Gathers compressed bytes and writes them as IDAT chunks of exactly kMaxIdatSize bytes;
// Finish writes what is left as the last, shorter one. No chunk is ever empty.
class TIdatWriter {
  public:
    explicit TIdatWriter(TPngChunkWriter& chunks);

    // Space a compressor may fill directly; Commit says how much of it it filled.
    std::uint8_t* FreeSpace() { return buffer_.data() + used_; }
    std::size_t FreeCount() const { return buffer_.size() - used_; }
    void Commit(std::size_t count);

    void Append(const std::uint8_t* data, std::size_t count);
    void Finish();

  private:
    TPngChunkWriter& chunks_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

// One zlib stream (header, deflate data, Adler-32) whose output goes straight into IDAT chunks.
class TIdatDeflater {
  public:
    // Throws EDeflateError when zlib cannot start the stream.
    TIdatDeflater(TIdatWriter& out, int level);
    ~TIdatDeflater();
    TIdatDeflater(const TIdatDeflater&) = delete;
    TIdatDeflater& operator=(const TIdatDeflater&) = delete;

    void Feed(const std::uint8_t* data, std::size_t count);
    // Ends the stream and hands the remaining output to the IDAT writer.
    void Finish();

  private:
    void Run(int flush);

    TIdatWriter& out_;
    std::unique_ptr<z_stream_s> stream_;
};

} // namespace psdkvx
