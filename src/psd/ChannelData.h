// Channel image data: what a channel's stored bytes decode to in the layer image.
#pragma once

#include "image/pngimage.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace psdkvx {

inline constexpr std::int16_t kChannelAlpha = -1; // transparency; 0, 1 and 2 are red, green and blue
inline constexpr std::int16_t kChannelBlue = 2;

// Compression codes of channel data.
inline constexpr std::int16_t kCodeRaw = 0;
inline constexpr std::int16_t kCodePackBits = 1;
inline constexpr std::int16_t kCodeZip = 2;
inline constexpr std::int16_t kCodeZipPredicted = 3; // zip of rows stored as differences

// Channels the layer image takes samples from; any other is skipped.
inline bool IsDecodedChannel(std::int16_t id) {
    return id >= kChannelAlpha && id <= kChannelBlue;
}

// A channel's rows cannot be decoded from its bytes; what() says why, without the file name.
class EChannelDamaged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decodes the rows stored after the compression code into the samples the channel fills
// (red, green, blue, or alpha, which the image must already have). `row` is scratch space of
// the image's width. Reads only inside `rows`; throws EChannelDamaged when they are too short
// or corrupt.
void DecodeChannelRows(TPNGObject& image, std::int16_t id, std::int16_t code,
                       std::span<const std::uint8_t> rows, std::vector<std::uint8_t>& row);

// Most samples a channel (compression code included) can decode to, at most `wanted`.
std::uint64_t BackedSamples(std::span<const std::uint8_t> channel, std::uint64_t wanted);

} // namespace psdkvx
