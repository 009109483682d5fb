// A layer's pixels as rows, decoded from its channels in the document as they are asked for:
// what the window's image is filled from at load, and what a batch export writes from without
// ever holding a whole decoded layer. Which channel fills which plane is the document's
// TChannelPlanes; everything else reads the rows' format.
#pragma once

#include "ChannelData.h"
#include "ChannelPlanes.h"
#include "image/PixelRows.h"
#include "toolkit/ReusePool.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

// Buffers for decoding rows, kept from call to call and shared by the layers of a document.
struct TRowScratch {
    std::array<TReadBuffer, kMaxRowChannels> stored; // each plane's stored bytes
    std::vector<std::uint8_t> rows;                  // a decoded row of each plane, and a row of zeros
};
using TRowScratchPool = TReusePool<TRowScratch>;

// Whether rows are read again and again from anywhere (a PNG writer's pieces), so that zip
// planes keep marks of where their inflation stood, or front to back once.
enum class TRowReading { Anywhere, Once };

class TLayerRows final : public TPixelRows {
  public:
    // channels: the layer's checked channels in file order (a later one of the same ID wins);
    // alpha: whether the rows have the alpha plane. The source must stay readable as long as
    // rows are asked for. errorName names the file in errors, layer and name the layer.
    // Planes no channel fills are zeros: a layer that stores no pixels costs a row of memory.
    TLayerRows(std::shared_ptr<const TByteSource> source, std::shared_ptr<TRowScratchPool> scratch,
               std::string errorName, int layer, std::string name, std::uint32_t width, std::uint32_t height,
               const TChannelPlanes& planes, std::vector<TChannelRows> channels, bool alpha,
               TRowReading reading);

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    TSampleFormat Format() const override { return format_; }
    // Hands each plane's samples in a plane of its own. Throws EPSDError when the rows can no
    // longer be decoded (the file changed or cannot be read) or their buffers cannot be had;
    // EFOpenError when the file can no longer be read.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    // Only the alpha plane is decoded (colour samples 0), and zip planes are read front to back
    // without keeping marks: what the alpha decision and a look at the alpha read.
    void ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    // The rows in the format they had before the alpha decision (StoredFormat): with the alpha
    // plane wherever the layer stores one; alphaOnly: only that plane decoded.
    void ReadStoredRows(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const;
    TSampleFormat StoredFormat() const { return stored_; }
    bool SourceChanged() const override { return source_->Changed(); }
    // True when a plane of the rows is zip data, which inflates front to back.
    bool ReadsFrontToBack() const override;

    // The alpha decision kept no alpha: the rows are colour alone from now on. Only before the
    // rows are shared.
    void DropAlpha() { format_.Alpha = false; }

  private:
    struct TReading {
        TSampleFormat format; // the planes handed
        bool alphaOnly;       // only the alpha plane decoded
        bool marks;           // zip planes go on from the marks kept
    };
    void Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, const TReading& reading) const;
    void Decode(std::uint32_t first, std::uint32_t count, TRowSink& sink, TRowScratch& scratch,
                std::size_t& plane, const TReading& reading) const;

    std::shared_ptr<const TByteSource> source_;
    std::shared_ptr<TRowScratchPool> scratch_;
    std::string errorName_;
    int layer_;
    std::string name_;
    std::uint32_t width_;
    std::uint32_t height_;
    TSampleFormat format_;
    TSampleFormat stored_; // format_ before the alpha decision
    std::size_t alphaPlane_;
    // The channel that fills each plane; null where none does (samples 0).
    std::array<std::unique_ptr<TChannelRows>, kMaxRowChannels> planes_;
    // Zip planes read anywhere: where their inflation stood, so that rows are not inflated
    // again and again.
    std::array<std::unique_ptr<TZipCheckpoints>, kMaxRowChannels> zipMarks_;
};

// The layer's rows as TLayerRows::ReadStoredRows hands them, as rows of their own.
std::shared_ptr<const TPixelRows> StoredRows(std::shared_ptr<const TLayerRows> rows, bool alphaOnly);

} // namespace psdkvx
