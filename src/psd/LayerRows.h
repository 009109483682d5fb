// A layer's pixels left in the document and decoded only as rows are asked for: a batch
// export never holds a whole decoded layer, only the rows being compressed.
#pragma once

#include "ChannelData.h"
#include "image/PixelRows.h"
#include "toolkit/ReusePool.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

// Buffers for decoding rows, kept from call to call and shared by the layers of a document.
struct TRowScratch {
    std::array<TReadBuffer, 4> stored; // each plane's stored bytes
    std::vector<std::uint8_t> rows;    // a decoded row of each plane, and a row of zeros
};
using TRowScratchPool = TReusePool<TRowScratch>;

class TLayerRows final : public TPixelRows {
  public:
    // channels: the layer's checked channels in file order (a later one of the same ID wins,
    // as when decoding into an image); transparent: whether the alpha channel is kept. The
    // source must stay readable as long as rows are asked for. errorName names the file in
    // errors, layer and name the layer. Without channels every row is zeros (alpha too, when
    // transparent): a layer that stores no pixels costs a row of memory.
    TLayerRows(std::shared_ptr<const TByteSource> source, std::shared_ptr<TRowScratchPool> scratch,
               std::string errorName, int layer, std::string name, std::uint32_t width, std::uint32_t height,
               std::vector<TChannelRows> channels, bool transparent);

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    bool IsTransparent() const override { return transparent_; }
    // Hands planar rows. Throws EPSDError when the rows can no longer be decoded (the file
    // changed or cannot be read) or their buffers cannot be had; EFOpenError when the file
    // can no longer be read.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool SourceChanged() const override { return source_->Changed(); }

  private:
    void Decode(std::uint32_t first, std::uint32_t count, TRowSink& sink, TRowScratch& scratch,
                std::size_t& plane) const;

    std::shared_ptr<const TByteSource> source_;
    std::shared_ptr<TRowScratchPool> scratch_;
    std::string errorName_;
    int layer_;
    std::string name_;
    std::uint32_t width_;
    std::uint32_t height_;
    bool transparent_;
    // The channel that fills red, green, blue and alpha; null where none does (samples 0).
    std::array<std::unique_ptr<TChannelRows>, 4> planes_;
    // Zip planes: where their inflation stood, so that rows are not inflated again and again.
    std::array<std::unique_ptr<TZipCheckpoints>, 4> zipMarks_;
};

} // namespace psdkvx
