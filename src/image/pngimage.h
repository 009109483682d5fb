// The layer image: an 8-bit RGB or RGBA raster the window holds, filled from a layer's rows,
// its operations (alpha plane, drawing) and its PNG byte stream.
#pragma once

#include "Bitmap32.h"
#include "PixelRows.h"
#include "platform/ZeroedAllocator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace psdkvx {

class TByteSink;

// Raised when an image's storage cannot be provided (a layer too large for the machine).
class EImageTooLarge : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised when drawing cannot get its working buffer.
class EOutOfResources : public std::runtime_error {
  public:
    EOutOfResources();
};

inline constexpr int kDefaultCompressionLevel = 7;

class TPNGObject final : public TPixelRows {
  public:
    // A new RGB image, every sample 0, no alpha plane. Throws EImageTooLarge when the
    // storage cannot be provided.
    TPNGObject(std::uint32_t width, std::uint32_t height);
    static std::unique_ptr<TPNGObject> NewImage(std::uint32_t width, std::uint32_t height);

    TPNGObject(const TPNGObject&) = default; // an independent copy
    TPNGObject& operator=(const TPNGObject&) = default;
    // The image moved from is left without pixels (0 x 0 RGB), never claiming storage it lost.
    TPNGObject(TPNGObject&& other) noexcept;
    TPNGObject& operator=(TPNGObject&& other) noexcept;

    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }

    // Red, green and blue of the Width pixels of row y, 3 bytes per pixel.
    std::uint8_t* ColourRow(std::uint32_t y) { return colour_.data() + RowOffset(y) * 3; }
    const std::uint8_t* ColourRow(std::uint32_t y) const { return colour_.data() + RowOffset(y) * 3; }
    // The Width alpha samples of row y, or nullptr when there is no alpha plane.
    std::uint8_t* AlphaRow(std::uint32_t y) {
        return alpha_.empty() ? nullptr : alpha_.data() + RowOffset(y);
    }
    const std::uint8_t* AlphaRow(std::uint32_t y) const {
        return alpha_.empty() ? nullptr : alpha_.data() + RowOffset(y);
    }

    void AddAlphaPlane(); // RGB becomes RGBA with every alpha sample 255; RGBA unchanged
    // The same with every alpha sample `alpha`; 0 costs nothing until the samples are written.
    void AddAlphaPlane(std::uint8_t alpha);
    void DropAlphaPlane(); // RGBA becomes RGB; colour samples unchanged
    TSampleFormat Format() const override { return transparent_ ? kRgba8 : kRgb8; }
    // Hands rows in place: red, green, blue triples, and the alpha plane.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override;
    bool ReadsFrontToBack() const override { return false; }
    // Copies a row of 8-bit RGB samples, handed by rows of format `format`, into row y: the
    // colour, and the alpha where both have it (alpha the image lacks is dropped; alpha the
    // rows lack is left as it is).
    void StoreRow(std::uint32_t y, const TRowSamples& row, const TSampleFormat& format);

    // The zlib level of SaveToStream and SaveToFile (a save of many files passes its own).
    int CompressionLevel() const { return compressionLevel_; }
    void CompressionLevel(int level); // 0 to 9

    // Writes the image as a PNG byte stream at CompressionLevel, on this thread alone; the
    // bytes are those WritePng (PngWriter.h) writes on any number of threads. Throws
    // EEmptyImage (a std::logic_error) for an image without rows or columns (the PNG format
    // admits none), and whatever the sink throws.
    // SaveToFile (commands/PngFile.h) writes the same bytes to a file.
    void SaveToStream(TByteSink& stream) const;

    // Draws the whole image scaled into rect of the surface (nearest pixel; RGBA blended).
    void Draw(TBitmap32& surface, TRect rect) const;

  private:
    std::size_t RowOffset(std::uint32_t y) const { return static_cast<std::size_t>(y) * width_; }

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool transparent_ = false; // RGBA: the alpha plane exists
    int compressionLevel_ = kDefaultCompressionLevel;
    // Sized once; zero when allocated, without a pass of filling.
    using TSamples = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;
    TSamples colour_; // height x width x 3
    TSamples alpha_;  // height x width, empty for RGB
};

} // namespace psdkvx
