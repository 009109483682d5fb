// Writing the pieces of a PNG byte stream. Every chunk goes through one place that writes
// its length, type, data and the CRC over type and data, so no chunk can be framed wrongly;
// compressed image data is gathered into IDAT chunks of one fixed size.
#pragma once

#include "PixelRows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace psdkvx {

class TByteSink;

// The 8-byte signature every PNG file starts with.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest data length a chunk may declare (2^31 - 1).
inline constexpr std::size_t kMaxChunkLength = 0x7FFFFFFFu;
// The size of every IDAT chunk written but the last.
inline constexpr std::size_t kMaxIdatSize = 65535;

// The IHDR's colour type byte.
enum class TColourType : std::uint8_t {
    Grey = 0,      // each pixel a grey sample
    RGB = 2,       // each pixel red, green, blue
    GreyAlpha = 4, // each pixel grey, alpha
    RGBA = 6,      // each pixel red, green, blue, alpha
};

// The colour type that holds samples of this format.
TColourType ColourTypeOf(const TSampleFormat& format);

class TPngChunkWriter {
  public:
    explicit TPngChunkWriter(TByteSink& sink) : sink_(sink) {}

    void Signature();
    // IHDR for samples of this format, no interlacing. Throws std::logic_error for a size the
    // PNG format cannot hold, or samples of neither 8 nor 16 bits.
    void IHDR(std::uint32_t width, std::uint32_t height, const TSampleFormat& format);
    // One IDAT chunk; throws std::logic_error for an empty or oversized one.
    void IDAT(const std::uint8_t* data, std::size_t count);
    void IEND();

  private:
    void Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t count);

    TByteSink& sink_;
};

// Gathers compressed bytes and writes them as IDAT chunks of exactly kMaxIdatSize bytes;
// Finish writes what is left as the last, shorter one. No chunk is ever empty.
class TIdatWriter {
  public:
    explicit TIdatWriter(TPngChunkWriter& chunks);

    // Space a compressor may fill directly, never none; Commit says how much of it it filled.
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

} // namespace psdkvx
