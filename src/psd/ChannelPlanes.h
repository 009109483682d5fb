// Where a channel's samples go: the one map from a layer's channel IDs to the planes of its
// rows, chosen by the document's colour mode and depth (RGB: 0 red, 1 green, 2 blue; greyscale:
// 0 grey; either: -1 alpha), and how the samples are stored. Everything that decodes, budgets
// or checks channels asks it which channels carry samples.
#pragma once

#include "ChannelData.h"
#include "DocumentHeader.h"
#include "image/PixelRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace psdkvx {

inline constexpr std::int16_t kChannelAlpha = -1; // transparency; colour channels count from 0

class TChannelPlanes {
  public:
    // The map for documents with this header; the header must be one the reader reads.
    explicit TChannelPlanes(const TPSDHeader& header);

    // The plane a channel's samples fill, or nothing for a channel that carries none of the
    // layer's samples (masks, and any ID the mode does not have).
    std::optional<std::size_t> PlaneOf(std::int16_t id) const {
        if (id == kChannelAlpha) return ColourPlanes();
        if (id >= 0 && id < static_cast<std::int16_t>(ColourPlanes())) return static_cast<std::size_t>(id);
        return std::nullopt;
    }
    bool CarriesSamples(std::int16_t id) const { return PlaneOf(id).has_value(); }
    std::size_t ColourPlanes() const { return colour_.ColourChannels(); }
    std::size_t AlphaPlane() const { return ColourPlanes(); }
    // The rows' format, with or without the alpha plane.
    TSampleFormat Format(bool alpha) const {
        TSampleFormat format = colour_;
        format.Alpha = alpha;
        return format;
    }
    // How the channels' samples are stored.
    const TChannelStorage& Storage() const { return storage_; }

  private:
    TSampleFormat colour_;
    TChannelStorage storage_;
};

} // namespace psdkvx
