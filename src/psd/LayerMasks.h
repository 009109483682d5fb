// A layer's masks as its record's layer mask data describes them: where each mask channel
// lies, the value it has outside its rectangle, whether it is enabled, and the densities and
// feathers set on it. The channels themselves are read as rows of their own (MaskRows.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace psdkvx {

inline constexpr std::int16_t kChannelUserMask = -2;     // the layer mask (or a rasterised vector mask)
inline constexpr std::int16_t kChannelRealUserMask = -3; // the pixel mask of a layer that has both

// Bits of a mask's flags.
inline constexpr std::uint8_t kMaskDisabled = 2;       // the mask is switched off
inline constexpr std::uint8_t kMaskHasParameters = 16; // density or feather follow the mask's records
// Bits of the mask parameters' own flag byte; each set bit is followed by its value.
inline constexpr std::uint8_t kMaskUserDensity = 1;   // 1 byte
inline constexpr std::uint8_t kMaskUserFeather = 2;   // an 8-byte double
inline constexpr std::uint8_t kMaskVectorDensity = 4; // 1 byte
inline constexpr std::uint8_t kMaskVectorFeather = 8; // an 8-byte double

// One mask channel's place in the document and what it is outside that place.
struct TMaskRecord {
    std::int32_t Top = 0, Left = 0, Bottom = 0, Right = 0; // document pixels, bottom and right exclusive
    std::uint8_t DefaultColour = 0;                        // 0 or 255 outside the rectangle
    std::uint8_t Flags = 0;

    bool Enabled() const { return (Flags & kMaskDisabled) == 0; }
    std::uint32_t Width() const {
        return Right > Left ? static_cast<std::uint32_t>(std::int64_t{Right} - Left) : 0;
    }
    std::uint32_t Height() const {
        return Bottom > Top ? static_cast<std::uint32_t>(std::int64_t{Bottom} - Top) : 0;
    }
    bool operator==(const TMaskRecord&) const = default;
};

// What a mask channel is in a layer: its record and the density that applies to it.
struct TMaskUse {
    TMaskRecord Record;
    std::uint8_t Density = 255; // 255: the mask as stored
};

struct TLayerMasks {
    // The first part of the layer mask data: channel -2's record.
    std::optional<TMaskRecord> First;
    // The second part, read only when the layer lists a -3 channel: that channel's record.
    std::optional<TMaskRecord> Real;
    std::optional<std::uint8_t> UserDensity;   // of the pixel mask
    std::optional<std::uint8_t> VectorDensity; // of the rasterised vector mask
    bool Feathered = false;                    // a user or vector feather other than 0 is set

    // Channel -2 or -3 as this layer uses it; nothing for a channel the data does not describe.
    // A layer with both parts has its pixel mask in -3 and its rasterised vector mask in -2;
    // otherwise -2 is its one mask, the pixel mask's density applying to it.
    std::optional<TMaskUse> Use(std::int16_t channel) const;
    bool operator==(const TLayerMasks&) const = default;
};

// The layer mask data (its length field excluded): the first part (rectangle, default colour,
// flags), the second part when listsRealChannel and the data holds it (flags, default colour,
// rectangle), then the mask parameters when the first flags say so. What the data does not
// hold is left out; nothing is read beyond it.
TLayerMasks ReadLayerMasks(std::span<const std::uint8_t> data, bool listsRealChannel);

} // namespace psdkvx
