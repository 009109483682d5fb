// The two halves of PNG encoding, kept apart so that each can be driven on its own:
// filtering rows into a buffer, and deflating bytes into IDAT chunks.
#pragma once

#include "PngChunks.h"
#include "PngRows.h"
#include "platform/Tuning.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

namespace psdkvx {

// zlib parameters every PNG is compressed with.
inline constexpr int kDeflateWindowBits = 15;
inline constexpr int kDeflateMemLevel = 8;

// Filtered bytes per piece when large images are deflated in parallel: kPieceBytes (Tuning.h).
inline constexpr std::size_t kParallelPieceBytes = kPieceBytes;

class TIdatWriter;

// Rows filtered a few at a time and fed to a single zlib stream at this level.
void DeflateRowsToIdat(const TPngRows& rows, int level, TIdatWriter& idat);

// The same zlib stream built from pieces of about pieceBytes (the last few smaller), each
// deflated raw on its own thread with the preceding 32 KiB as dictionary, the header and
// Adler-32 written here. At most `threads` pieces are being deflated at a time, and one more
// is being written; output goes to idat in order.
void DeflateRowsInPieces(const TPngRows& rows, int level, TIdatWriter& idat, unsigned threads,
                         std::size_t pieceBytes);

// How many pieces of pieceBytes the image makes: below 2 it is written as one stream.
std::size_t PieceCount(const TPngRows& rows, std::size_t pieceBytes = kParallelPieceBytes);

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
    z_stream stream_{};
};

} // namespace psdkvx
