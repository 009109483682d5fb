// The PSD reader: layer records and, unless only layer information is wanted,
// every layer's channel image data decoded into a layer image.
#pragma once

#include "PSDTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace psdkvx {

// A file that is an RGB 8-bit PSD but cannot be read: damaged, truncated, or beyond the
// table's limits. what() is "<file>: <what is wrong>".
class EPSDError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads FileName. A file that is not a version-1, RGB, 8-bit PSD is refused silently
// (LayerCount and Layers unchanged). Throws EFOpenError when the file cannot be opened and
// EPSDError when it is damaged or exceeds the limits; LayerCount and Layers are then unchanged
// too, so a half-read document never looks complete.
void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo);

// How a layer's pixels are read.
enum class TPixels {
    Decoded,  // into the layer's Image, for showing and writing
    OnDemand, // only checked; raw and PackBits layers get Rows, decoded as a PNG writer asks
              // for them (zip layers and layers without pixels still get an Image)
};
// The same, with the layers' pixels read as asked. Layers decoded on demand keep the file
// open (or, for a small file, its bytes) until the last of them is released.
void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo, TPixels Pixels);

// The same on bytes already in memory; DisplayName is used in error texts.
void LoadPSDFromMemory(std::span<const std::uint8_t> Data, const std::string& DisplayName,
                       std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers, bool OnlyLayerInfo);

class TByteSource;
// The same on any source of a document's bytes. LoadPSD reads a file up to a few MiB whole
// and a larger one a piece at a time; a file source given here is read in pieces whatever
// its size.
void LoadPSDFromSource(const TByteSource& Source, const std::string& DisplayName, std::uint16_t& LayerCount,
                       TPSDLayerRecordArray& Layers, bool OnlyLayerInfo);
// The same with the layers' pixels read as asked; layers decoded on demand keep the source.
void LoadPSDFromSource(std::shared_ptr<const TByteSource> Source, const std::string& DisplayName,
                       std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers, bool OnlyLayerInfo,
                       TPixels Pixels);

// Decodes one PackBits row: never reads past PackedCount bytes, never writes past RowWidth.
// Bytes of the row the packed data does not reach are left as they were.
void UnPackBits(const std::uint8_t* Packed, std::uint8_t* Row, std::uint32_t PackedCount,
                std::uint32_t RowWidth);

} // namespace psdkvx
