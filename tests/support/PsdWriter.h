// A small PSD writer for tests: each edge case is a few lines of fixture.
// Writes documents with a layer section: version 1 (PSD) or 2 (PSB), RGB or greyscale, 8 or
// 16 bits per sample (RGB 8-bit PSD unless told otherwise).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace psdkvx::test {

enum class TChannelCoding : std::int16_t { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

struct TTestChannel {
    std::int16_t id = 0;
    TChannelCoding coding = TChannelCoding::Raw;
    std::vector<std::uint8_t> samples; // Width x Height decoded samples, row by row
    // When set, written instead of the encoded data (after nothing: give the code too).
    std::optional<std::vector<std::uint8_t>> storedBytes;
    // When set, stored as Length instead of the real byte count (8 bytes of it in a PSB).
    std::optional<std::uint64_t> lengthOverride;
    // A 16-bit document's samples, Width x Height; when empty, each 8-bit sample v is stored
    // as v x 257, which is v again once made 8-bit.
    std::vector<std::uint16_t> wideSamples;
    // The rows' size when it is not the layer's (a mask channel has its mask's rectangle).
    std::optional<std::uint32_t> width, height;
};

struct TTestBlock {
    std::string key; // 4 characters
    std::vector<std::uint8_t> data;
    std::string signature = "8BIM";
};

// A luni block (the layer's name as UTF-16 text): a 4-byte count, then the code units big-endian.
// storedCount is written instead of the real count; padding zero bytes follow the units.
TTestBlock UnicodeNameBlock(const std::u16string& units,
                            std::optional<std::uint32_t> storedCount = std::nullopt, std::size_t padding = 0);

// One mask's record in the layer mask data: its rectangle, default colour and flags.
struct TTestMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t defaultColour = 0;
    std::uint8_t flags = 0; // 2: disabled
};
// The mask parameters that follow the records when any is set (flag bit 16 is then set).
struct TTestMaskParameters {
    std::optional<std::uint8_t> userDensity;
    std::optional<double> userFeather;
    std::optional<std::uint8_t> vectorDensity;
    std::optional<double> vectorFeather;
};
// The layer mask data: the first mask's record, the second part when given (for a layer with a
// -3 channel), then the parameters; padded to 20 bytes when there is only the first record.
std::vector<std::uint8_t> MaskData(const TTestMask& first,
                                   const std::optional<TTestMask>& real = std::nullopt,
                                   const TTestMaskParameters& parameters = {});
// A mask channel (-2 or -3) whose samples lie in the mask's rectangle.
TTestChannel MaskChannel(std::int16_t id, const TTestMask& mask, std::vector<std::uint8_t> samples,
                         TChannelCoding coding = TChannelCoding::Raw);
// Additional-information blocks: fill opacity (iOpa), knockout (knko), and a section divider
// (lsct) of a type with a group's blend mode.
TTestBlock FillOpacityBlock(std::uint8_t opacity);
TTestBlock KnockoutBlock(std::uint8_t knockout);
TTestBlock SectionBlock(std::uint32_t type, const std::string& blendKey = "");

struct TTestLayer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::string name; // bytes as stored; the writer pads it
    std::string blendKey = "norm";
    std::uint8_t opacity = 255, clipping = 0, flags = 0;
    std::vector<TTestChannel> channels;
    std::vector<TTestBlock> blocks;
    std::vector<std::uint8_t> maskData; // layer mask data field
    std::vector<std::uint8_t> blendingRanges;
    std::optional<std::int32_t> extraLengthOverride;

    std::uint32_t Width() const {
        return right > left ? static_cast<std::uint32_t>(std::int64_t{right} - left) : 0;
    }
    std::uint32_t Height() const {
        return bottom > top ? static_cast<std::uint32_t>(std::int64_t{bottom} - top) : 0;
    }

    // A layer of one colour; with alpha it gets a -1 channel first holding `alpha` everywhere.
    static TTestLayer Solid(const std::string& name, std::int32_t left, std::int32_t top, std::uint32_t width,
                            std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                            std::optional<std::uint8_t> alpha = std::nullopt,
                            TChannelCoding coding = TChannelCoding::Raw);
    // A group's folder record (lsct type 1) and its closing marker (lsct type 3), no pixels.
    static TTestLayer GroupFolder(const std::string& name, std::uint8_t flags = 24);
    static TTestLayer GroupEnd(const std::string& name = "</Layer group>", std::uint8_t flags = 24);
    // The same layer given a 1 x 1 rectangle at 0,0 with an opaque pixel of this grey, as some
    // writers give their group folders and closing markers.
    TTestLayer WithOnePixel(std::uint8_t grey) const;
};

struct TTestDocument {
    std::uint32_t width = 64, height = 64;
    std::uint16_t version = 1, channels = 3, depth = 8, mode = 3;
    std::vector<TTestLayer> layers;
    std::optional<std::uint16_t> storedLayerCount; // written instead of layers.size()
    bool noLayerSection = false;                   // layer and mask section of length 0
    // As Photoshop stores a 16-bit document's layers: an empty layer info, and the layer info's
    // contents in a global Lr16 block after the global layer mask info and other global blocks.
    bool layersInLr16 = false;
    std::vector<TTestBlock> globalBlocks; // before the Lr16 block, each padded to 4 bytes
};

// A greyscale document (mode 1, one channel): each of its layers should have channels 0 and -1.
TTestDocument GreyDocument(std::uint16_t depth = 8);
// A grey layer: channel 0 of this grey, with alpha a -1 channel of `alpha` everywhere first.
TTestLayer GreyLayer(const std::string& name, std::int32_t left, std::int32_t top, std::uint32_t width,
                     std::uint32_t height, std::uint8_t grey,
                     std::optional<std::uint8_t> alpha = std::nullopt,
                     TChannelCoding coding = TChannelCoding::Raw);

// Two group folders, each with a closing marker, all four with a 1 x 1 rectangle and a pixel,
// as some writers store them: the two closing markers share their empty name, and so would
// share one PNG file.
TTestDocument FoldersWithPixelsOfOneName();

std::vector<std::uint8_t> WritePsd(const TTestDocument& document);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// PackBits encoding of one row, as Photoshop writes it.
std::vector<std::uint8_t> PackBitsRow(const std::uint8_t* row, std::size_t width);

} // namespace psdkvx::test
