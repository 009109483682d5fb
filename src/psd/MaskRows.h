// A mask channel's samples as rows of their own: grey, one byte a pixel, the size of the mask's
// rectangle (not the layer's). Decoded from the document as they are asked for, like the
// layer's rows; masks are planes of their own, never samples of the layer's rows.
#pragma once

#include "ChannelData.h"
#include "image/PixelRows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace psdkvx {

class TMaskRows final : public TPixelRows {
  public:
    // A mask whose rows its channel stores. errorName names the file in errors, layer and id
    // the channel.
    TMaskRows(std::shared_ptr<const TByteSource> source, std::string errorName, int layer, std::int16_t id,
              std::uint32_t width, std::uint32_t height, TChannelRows channel);
    // A mask whose channel stores nothing: every sample is `fill` (its default colour).
    static std::shared_ptr<const TMaskRows> Filled(std::uint32_t width, std::uint32_t height,
                                                   std::uint8_t fill);
    // A mask whose channel cannot be read: reading it throws EPSDError with this fact (damaged,
    // or beyond the limits). Only an export that applies masks reads them; loading never fails
    // for one.
    static std::shared_ptr<const TMaskRows> Unreadable(std::string errorName, std::uint32_t width,
                                                       std::uint32_t height, std::string fact);

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    TSampleFormat Format() const override { return {TColourModel::Grey, false, 8}; }
    // Throws EPSDError when the rows cannot be decoded.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return source_ && source_->Changed(); }

  private:
    TMaskRows(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}

    std::shared_ptr<const TByteSource> source_;
    std::string errorName_;
    int layer_ = 0;
    std::int16_t id_ = 0;
    std::uint32_t width_;
    std::uint32_t height_;
    std::optional<TChannelRows> channel_;
    std::unique_ptr<TZipCheckpoints> zipMarks_; // masks are read from anywhere, as layers are
    std::uint8_t fill_ = 0;
    std::string unreadable_; // the error's fact when the rows cannot be read; empty when they can
};

} // namespace psdkvx
