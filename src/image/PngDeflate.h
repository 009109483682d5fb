// Inside the PNG writer (PngWriter.h is the way in): the zlib stream every PNG is compressed
// with, the one loop that feeds it, and a whole image deflated as that one stream.
#pragma once

#include "PixelRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct z_stream_s;

namespace psdkvx {

class TIdatWriter;

// The window every PNG is compressed with: 2^15 bytes, 32 KiB of history.
inline constexpr int kDeflateWindowBits = 15;

// Where deflated bytes go: room to fill, then how much of it was filled. At level 0 zlib cuts
// its stored blocks by the room it is handed, so the room an output offers is part of the
// bytes written.
class TDeflateOutput {
  public:
    // Room for at least one byte; count receives its size.
    virtual std::uint8_t* Room(std::size_t& count) = 0;
    virtual void Filled(std::size_t count) = 0;

  protected:
    ~TDeflateOutput() = default;
};

// A zlib stream (header, deflate data, Adler-32) or bare deflate data.
enum class TDeflateFormat { Zlib, Raw };

// How a call ends what it was given: not at all, on a byte boundary so that more deflate
// data can simply follow, or as the end of the stream.
enum class TDeflateFlush { None, Sync, Finish };

// A deflate stream at a level and the settings every PNG uses: a 15-bit window, memory
// level 8, the default strategy.
class TDeflater {
  public:
    // Throws EDeflateError when zlib cannot start the stream.
    TDeflater(int level, TDeflateFormat format);
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Starts a new stream at the same settings, keeping the memory.
    void Reset();
    // The most bytes count bytes of input can become in this stream.
    std::size_t Bound(std::size_t count);
    // Primes a bare stream with the bytes that precede its input, at most the window's last 32 KiB.
    void SetDictionary(const std::uint8_t* data, std::size_t count);
    // Compresses count bytes (none is fine) and hands what comes out to out until zlib has taken
    // them all and, as flush asks, flushed or ended the stream. Throws EDeflateError.
    void Deflate(const std::uint8_t* data, std::size_t count, TDeflateFlush flush, TDeflateOutput& out);

  private:
    std::unique_ptr<z_stream_s> stream_;
};

// How many rows of rowSize bytes are filtered and fed to zlib at a time, at most `rows`.
std::uint32_t RowsPerBatch(std::size_t rowSize, std::uint32_t rows);

// The whole image as one zlib stream at this level, its rows filtered a few at a time.
void DeflateRowsToIdat(const TPixelRows& rows, int level, TIdatWriter& idat);

} // namespace psdkvx
