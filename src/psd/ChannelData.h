// Channel image data: what a channel's stored bytes decode to in the layer image.
#pragma once

#include "ByteSource.h"
#include "image/pngimage.h"

#include <cstdint>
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

inline bool IsZipCode(std::int16_t code) {
    return code == kCodeZip || code == kCodeZipPredicted;
}

// A channel's rows cannot be decoded from its bytes; what() says why, without the file name.
class EChannelDamaged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Most samples the rows stored at offset (after the compression code) could decode to, at
// most `wanted`; 0 for an unknown code.
std::uint64_t BackedSamples(const TByteSource& source, std::int16_t code, std::uint64_t offset,
                            std::uint64_t length, std::uint64_t wanted, TReadBuffer& buffer);

// The bytes of a layer's rows in one channel, after its compression code, and where each
// band of rows begins, so that bands can be decoded independently of each other.
class TChannelRows {
  public:
    // Checks that the stored bytes hold every row of a width x height layer: throws
    // EChannelDamaged when they are too short. `backed` is what BackedSamples found.
    TChannelRows(const TByteSource& source, std::int16_t id, std::int16_t code, std::uint64_t offset,
                 std::uint64_t length, std::uint32_t width, std::uint32_t height, std::uint64_t backed,
                 TReadBuffer& buffer);

    std::int16_t Id() const { return id_; }
    std::int16_t Code() const { return code_; }

    // Cuts the rows into bands of rowsPerBand rows. Zip data inflates front to back: for it
    // rowsPerBand must be the height (one band).
    void SetBandRows(std::uint32_t rowsPerBand);
    // Decodes the rows of band b into the samples the channel fills (red, green, blue, or
    // alpha, which the image must already have). `row` is scratch space of at least the image's width.
    // Throws EChannelDamaged when zip data no longer inflates as it did.
    void DecodeBand(const TByteSource& source, std::uint32_t band, TPNGObject& image, TReadBuffer& buffer,
                    std::vector<std::uint8_t>& row) const;

  private:
    std::int16_t id_;
    std::int16_t code_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t rowsPerBand_ = 0;
    std::vector<std::uint16_t> packedRowBytes_; // PackBits: the stored size of each row
    std::vector<std::uint64_t> bandStarts_;     // PackBits: each band's first packed byte, and the end
};

} // namespace psdkvx
