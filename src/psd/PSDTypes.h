// The layer table: one record per layer of the loaded document.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "LayerAppearance.h"
#include "image/PixelRows.h"
#include "image/pngimage.h"
#include "toolkit/ContentHash.h"

namespace psdkvx {

// Limits of the table.
inline constexpr int kMaxLayers = 255;             // records in TPSDLayerRecordArray
inline constexpr int kMaxChannels = 64;            // ChannelInfo entries per record
inline constexpr std::size_t kMaxNameLength = 200; // bytes kept of a layer name

// Bits of TPSDLayerRecord::Flags.
inline constexpr std::uint8_t kFlagHidden = 2;            // the layer is not visible
inline constexpr std::uint8_t kFlagPixelsIrrelevant = 16; // pixel data does not affect the picture

// Section types of an lsct/lsdk block: 1 open folder, 2 closed folder, 3 the group's closing marker.
inline constexpr std::int32_t kSectionNone = -1; // the record has no lsct/lsdk block
inline constexpr std::int32_t kSectionOpenFolder = 1;
inline constexpr std::int32_t kSectionClosedFolder = 2;
inline constexpr std::int32_t kSectionDivider = 3;

struct TChannelInfo {
    std::int16_t ID = 0; // -1 transparency, 0 red (grey), 1 green, 2 blue; others are skipped
    // Bytes of this channel's data in the file, compression code included: 4 bytes in a PSD,
    // 8 in a large document (PSB).
    std::uint64_t Length = 0;
};

// A checksum of a layer's stored channel data (a 128-bit hash of all its channels' bytes one
// after the other, and their count): equal sums say that the pixels are the same as at an
// earlier reading, without decoding them.
struct TChannelDataSum {
    std::uint64_t bytes = 0;
    TContentHashValue hash;
    bool operator==(const TChannelDataSum&) const = default;
};

// What a layer read on demand offers beside its Rows, for an export that shows the layer as the
// document does; empty for layers decoded at once.
struct TLayerSources {
    // The layer's rows with the alpha it stores, whatever the alpha decision left in Rows.
    std::shared_ptr<const TPixelRows> Stored;
    // The same rows with only their alpha decoded (colour samples 0), for what reads alpha alone.
    std::shared_ptr<const TPixelRows> StoredAlpha;
    // The rows of mask channels -2 and -3: grey, the size of the mask's own rectangle; null
    // where the layer lists no such channel or its mask data does not place it.
    std::shared_ptr<const TPixelRows> UserMask;
    std::shared_ptr<const TPixelRows> RealUserMask;
    // Whether some alpha sample the layer stores is below 255, as the load found.
    bool AlphaBelowOpaque = false;

    const std::shared_ptr<const TPixelRows>& Mask(std::int16_t id) const {
        return id == kChannelRealUserMask ? RealUserMask : UserMask;
    }
};

struct TPSDLayerRecord {
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Bottom = 0;  // exclusive
    std::int32_t Right = 0;   // exclusive
    std::uint32_t Height = 0; // Bottom - Top, 0 when Bottom lies above Top
    std::uint32_t Width = 0;  // Right - Left, 0 when Right lies left of Left
    std::uint16_t ChannelCount = 0;
    std::array<TChannelInfo, kMaxChannels> ChannelInfo{};
    std::array<char, 4> BlendMode{}; // key as stored, e.g. "norm"
    std::uint8_t Opacity = 0;
    std::uint8_t Clipping = 0;
    std::uint8_t Flags = 0; // as stored
    std::int32_t ExtraLength = 0;
    // The name everything uses (grid, cleaning, repeated-name test, project file, PNG names):
    // the Unicode name block's text in the system's encoding where the record has a sound one
    // the encoding can hold, else StoredName. At most kMaxNameLength bytes.
    std::string Name;
    std::string StoredName; // the Pascal-string bytes as stored, at most kMaxNameLength
    std::string Extras;     // additional-information keys, each followed by a space
    std::int16_t Compression = 0;
    std::unique_ptr<TPNGObject> Image;       // none when only layer information was read
    std::shared_ptr<const TPixelRows> Rows;  // instead of Image when pixels are decoded on demand
    std::string Info;                        // second information text; never filled by the reader
    std::int32_t SectionType = kSectionNone; // from the last lsct/lsdk block
    // Whether a PNG of the layer at the document's own 16 bits keeps its alpha: the alpha
    // decision on the stored samples, of which fewer are 0 than once they are made 8-bit (the
    // pixels' format holds the decision at 8 bits). The same as that for an 8-bit document.
    bool StoredDepthAlpha = false;
    TChannelDataSum ChannelDataSum; // only when the reading was asked for it
    TLayerAppearance Appearance;    // masks, fill opacity, effects, ... as the record says
    // The record number (from 1) of the folder of the innermost group this record lies in, 0 at
    // the top level (SectionNesting.h).
    int EnclosingGroup = 0;
    TLayerSources Sources; // only when pixels are read on demand

    // The layer's pixels for writing: its Image, or its Rows; null when neither was read.
    const TPixelRows* Pixels() const {
        return Image ? static_cast<const TPixelRows*>(Image.get()) : Rows.get();
    }

    bool IsHidden() const { return (Flags & kFlagHidden) != 0; }
    // A group's folder record or its closing marker, as the lsct/lsdk block says.
    // Flag bit 16 is not a group test: Photoshop sets it on fill and adjustment layers too.
    bool IsGroupMarker() const {
        return SectionType == kSectionOpenFolder || SectionType == kSectionClosedFolder ||
               SectionType == kSectionDivider;
    }
};

// 255 records addressed 1 to 255, record i being layer i of the file in file order.
class TPSDLayerRecordArray {
  public:
    TPSDLayerRecord& operator[](int index) { return records_.at(Slot(index)); }
    const TPSDLayerRecord& operator[](int index) const { return records_.at(Slot(index)); }
    static constexpr int Low() { return 1; }
    static constexpr int High() { return kMaxLayers; }

    // Records 1 to count in file order (never beyond the table): the records a document uses.
    std::span<TPSDLayerRecord> InUse(std::uint16_t count) { return {records_.data(), Used(count)}; }
    std::span<const TPSDLayerRecord> InUse(std::uint16_t count) const {
        return {records_.data(), Used(count)};
    }
    // The index of a record of this table (1 = the first layer of the file).
    int IndexOf(const TPSDLayerRecord& record) const {
        return static_cast<int>(&record - records_.data()) + 1;
    }

  private:
    static std::size_t Used(std::uint16_t count) { return std::min<std::size_t>(count, kMaxLayers); }
    static std::size_t Slot(int index) {
        if (index < 1 || index > kMaxLayers) throw std::out_of_range("layer index out of range");
        return static_cast<std::size_t>(index - 1);
    }
    std::array<TPSDLayerRecord, kMaxLayers> records_{};
};

} // namespace psdkvx
