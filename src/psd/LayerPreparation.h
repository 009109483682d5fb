// The preparation of a layer, walked in the order of the channel data: where each channel's
// bytes lie, whether the layer's size is within the limits and backed by its data (the pixel
// budget), checked rows in every channel, and how its pixels will be held (a decoded image,
// or rows decoded on demand), cut in bands of rows for decoding. Errors come in the order of
// the file, before any decoding.
#pragma once

#include "ChannelData.h"
#include "ChannelPlanes.h"
#include "LayerRows.h"
#include "PSDTypes.h"
#include "ReaderErrors.h"
#include "SourceReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

// A mask channel, checked as far as loading goes: a mask that cannot be read never fails the
// load (nothing reads masks but an export that applies them), it fails the reading of its rows.
struct TPreparedMask {
    std::int16_t id = 0;
    std::uint32_t width = 0, height = 0; // of the mask's rectangle
    std::uint8_t fill = 0;               // its default colour: every sample of a channel that stores none
    std::optional<TChannelRows> rows;    // none when the channel stores nothing or cannot be read
    std::string unreadable;              // the error's fact when it cannot be read; empty when it can
};

// A layer's channels, checked, with the image they decode into cut in bands of rows that
// can be decoded on different cores.
struct TLayerWork {
    int r = 0; // the layer's number in the file, from 1
    std::vector<TChannelRows> channels;
    bool onDemand = false;  // the layer gets rows decoded as they are written, not an image
    int lastAlpha = -1;     // the channel whose alpha samples count, if any
    bool zeroAlpha = false; // the layer stores no pixels but has an alpha channel: every pixel is
                            // transparent, and no channel is decoded
    std::uint32_t bands = 0;
    std::uint32_t rowsPerBand = 0;
    std::vector<std::uint8_t> bandIsTransparent;       // some alpha sample of the band is 0 at 8 bits
    std::vector<std::uint8_t> bandIsTransparentStored; // the same at the stored 16 bits
    std::vector<std::uint8_t> bandIsSoft; // rows decoded on demand: some alpha sample is below the most
    std::shared_ptr<TLayerRows> rows;     // the layer's rows, built from its channels
    std::vector<TPreparedMask> masks;     // rows decoded on demand: the mask channels -2 and -3

    // Whether the rows have an alpha plane before the alpha decision.
    bool HasAlpha() const { return lastAlpha >= 0 || zeroAlpha; }
};

class TLayerPreparation {
  public:
    // reader stands at the first layer's channel data; onDemand: raw and PackBits layers may
    // be left to be decoded as they are written; checksum: each record gets ChannelDataSum.
    TLayerPreparation(const TByteSource& source, TSourceReader& reader, TReadPlace& place,
                      const TChannelPlanes& planes, bool onDemand, bool checksum = false)
        : source_(source), reader_(reader), place_(place), planes_(planes), onDemand_(onDemand),
          checksum_(checksum) {}

    // Steps over layer r's channel data, checks it, and gives the record its image unless it
    // is decoded on demand. Throws EPSDError, or TReadPastEnd with place.context saying where.
    TLayerWork Prepare(int r, TPSDLayerRecord& record);

  private:
    struct TExtent {
        std::uint64_t offset;
        std::uint64_t length;
        std::int16_t code; // read with the bounds below, for decoded channels of 2 bytes or more
    };
    using TExtents = std::array<TExtent, kMaxChannels>;
    using TBacked = std::array<std::uint64_t, kMaxChannels>; // bytes each channel could decode to
    struct TBacking {
        TBacked samples;
        bool storesNothing; // no pixel channel stores a sample: the layer is zeros throughout
    };

    // Each channel is exactly its Length bytes, whatever its rows need.
    TExtents FindChannelExtents(int r, const TPSDLayerRecord& record);
    // The checksum of the layer's stored channel data, all its channels one after the other.
    TChannelDataSum ChecksumChannels(const TPSDLayerRecord& record, const TExtents& extents);
    void CheckSizeLimit(int r, const TPSDLayerRecord& record) const;
    // Cheap bounds first: what each channel's bytes could decode to at most, and the bytes of
    // samples beyond that taken from the document's budget. A layer that stores no pixels takes
    // nothing from it: it costs no memory until something is written into it.
    TBacking SpendPixelBudget(int r, const TPSDLayerRecord& record, std::uint64_t pixels, TExtents& extents);
    // Whether no pixel channel stores a sample: none has a Length, or it holds only a
    // PackBits table of empty rows (the rows themselves are checked with the others).
    bool StoresNothing(const TPSDLayerRecord& record, const TExtents& extents) const;
    std::vector<TChannelRows> CheckChannelRows(int r, const TPSDLayerRecord& record, const TExtents& extents,
                                               const TBacked& backed);
    // The mask channels the layer's mask data places (rows decoded on demand only).
    std::vector<TPreparedMask> PrepareMasks(int r, const TPSDLayerRecord& record, const TExtents& extents);
    TPreparedMask PrepareMask(int r, std::int16_t id, const TMaskRecord& mask, const TExtent& extent);
    // Decoded image or rows on demand; gives the record its image when it needs one.
    void ChooseRepresentation(TLayerWork& work, TPSDLayerRecord& record, std::uint64_t pixels) const;
    static void PlanBands(TLayerWork& work, const TPSDLayerRecord& record, std::uint64_t pixels, bool zip);
    [[noreturn]] void TooLarge(int r, TPSDLayerRecord& record) const;

    const TByteSource& source_;
    TSourceReader& reader_;
    TReadPlace& place_;
    const TChannelPlanes planes_;
    const bool onDemand_;
    const bool checksum_;
    TReadBuffer buffer_;
    // Bytes of samples a document may declare beyond what its channel data backs, in layers
    // that store some pixels (those are decoded, and write every sample); shared by all layers
    // so that many of them cannot add up.
    static constexpr std::uint64_t kUnbackedSampleBudget = std::uint64_t{1} << 20;
    std::uint64_t unbackedBudget_ = kUnbackedSampleBudget;
};

} // namespace psdkvx
