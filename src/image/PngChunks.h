// Writing the pieces of a PNG byte stream. Every chunk goes through one place that writes
// its length, type, data and the CRC over type and data, so no chunk can be framed wrongly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

class TByteSink;

// The 8-byte signature every PNG file starts with.
inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// The largest data length a chunk may declare (2^31 - 1).
inline constexpr std::size_t kMaxChunkLength = 0x7FFFFFFFu;

class TPngChunkWriter {
  public:
    explicit TPngChunkWriter(TByteSink& sink) : sink_(sink) {}

    void Signature();
    // IHDR for 8 bits per sample, no interlacing; colourType 2 (RGB) or 6 (RGBA).
    // Throws std::logic_error for a size the format cannot hold.
    void IHDR(std::uint32_t width, std::uint32_t height, std::uint8_t colourType);
    // One IDAT chunk; throws std::logic_error for an empty or oversized one.
    void IDAT(const std::uint8_t* data, std::size_t count);
    void IEND();

  private:
    void Chunk(const char (&type)[5], const std::uint8_t* data, std::size_t count);

    TByteSink& sink_;
};

} // namespace psdkvx
