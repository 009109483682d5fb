// Mask channels read on demand as rows of their own: their samples in every coding, the default
// colour for a channel that stores nothing, and a mask that cannot be read, which never fails
// the load but fails the reading of its rows with an error naming the channel. The layer's
// stored rows keep the alpha the alpha decision let go.
#include "ReaderTestSupport.h"
#include "psd/LayerMasks.h"

#include <string>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// Collects one channel of all rows, top to bottom, whatever order they were read in. An error
// thrown while rows are decoded passes through to the caller, which the tests of unreadable masks
// depend on.
TBytes Rows(const TPixelRows& rows, int channel = 0) {
    class TGather final : public TRowSink {
      public:
        TGather(std::uint32_t width, int channel, TBytes& out)
            : width_(width), channel_(channel), out_(out) {}
        void Row(const TRowSamples& row) override {
            // Neighbouring samples of a channel lie step apart, so the same loop serves separate
            // and interleaved channels: with a step of 3 it takes offsets 0, 3, 6 and so on.
            for (std::uint32_t x = 0; x < width_; ++x)
                out_.push_back(row.channels[channel_].samples[x * row.channels[channel_].step]);
        }

      private:
        std::uint32_t width_;
        int channel_;
        TBytes& out_;
    };
    TBytes out;
    TGather gather(rows.Width(), channel, out);
    // From the middle first: masks are read from anywhere.
    const std::uint32_t half = rows.Height() / 2;
    // The lower half is read first but belongs last, so it waits here until the upper half is in
    // out. With 10 rows, rows 5 to 9 are read, then 0 to 4. With a single row half is 0, and the
    // second read asks for no rows.
    TBytes second;
    TGather later(rows.Width(), channel, second);
    rows.ReadRows(half, rows.Height() - half, later);
    rows.ReadRows(0, half, gather);
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Rows read on demand read the document's bytes: they are kept beside the table.
struct TOnDemand {
    TBytes bytes;
    TTable table;
    TReadResult read;
    TPSDLayerRecord& operator[](int i) { return table[i]; }
};
// The struct is built on the heap and filled in place, so bytes and table stay where they are from
// the load until the caller lets go of the pointer. Keep it alive while any rows are being read.
std::unique_ptr<TOnDemand> LoadOnDemand(const TTestDocument& document) {
    auto loaded = std::make_unique<TOnDemand>();
    loaded->bytes = WritePsd(document);
    loaded->read = Read(loaded->bytes, loaded->table, {.Pixels = TPixels::OnDemand});
    return loaded;
}

TEST(MaskRowsTest, MasksInEveryCodingAtTheirOwnRectangle) {
    // The sides come as top, left, bottom, right: 7 - (-3) = 10 rows and 6 - 1 = 5 columns. The
    // layer is 4 x 4 at the origin, so reading the mask at the layer's size would give the wrong
    // shape.
    const TTestMask mask{-3, 1, 7, 6, 255, 0}; // 5 x 10, beyond the layer
    const TTestMask real{0, 0, 4, 4, 0, 0};
    // One sample for each mask pixel, 5 x 10 = 50 and 4 x 4 = 16. The ramps run from 3 up to 248
    // and from 200 down to 65 without wrapping, so no value repeats within a mask and a misplaced
    // sample shows.
    const TBytes samples = Ramp(50, 3, 5), realSamples = Ramp(16, 200, -9);
    for (TChannelCoding coding :
         {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip, TChannelCoding::ZipPredicted}) {
        SCOPED_TRACE(static_cast<int>(coding));
        TTestDocument document;
        TTestLayer layer = TTestLayer::Solid("L", 0, 0, 4, 4, 9, 9, 9, 200);
        layer.channels.push_back(MaskChannel(kChannelUserMask, mask, samples, coding));
        layer.channels.push_back(MaskChannel(kChannelRealUserMask, real, realSamples, coding));
        // The channels carry samples, while the rectangles they are read at come from this mask
        // data, one for each of the two masks.
        layer.maskData = MaskData(mask, real);
        document.layers = {layer};
        const auto loaded = LoadOnDemand(document);
        TOnDemand& table = *loaded;
        ASSERT_EQ(table.table.count, 1);
        const TLayerSources& sources = table[1].Sources;
        ASSERT_TRUE(sources.UserMask);
        ASSERT_TRUE(sources.RealUserMask);
        EXPECT_EQ(sources.UserMask->Width(), 5u);
        EXPECT_EQ(sources.UserMask->Height(), 10u);
        // The inner parentheses are needed: the macro would otherwise split the braced list at its
        // commas.
        EXPECT_EQ(sources.UserMask->Format(), (TSampleFormat{TColourModel::Grey, false, 8}));
        EXPECT_EQ(Rows(*sources.UserMask), samples);
        EXPECT_EQ(Rows(*sources.RealUserMask), realSamples);
        // The layer's own channels are untouched by its masks.
        EXPECT_EQ(Rows(*table[1].Rows), TBytes(16, 9));
    }
}

TEST(MaskRowsTest, WhatIsNotStoredIsTheDefaultColourAndWhatCannotBeReadFailsItsRows) {
    const TTestMask mask{0, 0, 3, 3, 255, 0};
    TTestDocument document;
    TTestLayer empty = TTestLayer::Solid("empty", 0, 0, 3, 3, 1, 1, 1);
    TTestChannel nothing = MaskChannel(kChannelUserMask, mask, {});
    // An empty list stands for a channel present with no bytes at all, not even a coding. Its rows
    // must come out in the mask's default colour, here 255.
    nothing.storedBytes = TBytes{}; // Length 0
    empty.channels.push_back(nothing);
    empty.maskData = MaskData(mask);
    TTestLayer damaged = TTestLayer::Solid("damaged", 0, 0, 3, 3, 1, 1, 1);
    TTestChannel shortRaw = MaskChannel(kChannelUserMask, mask, {});
    shortRaw.storedBytes = TBytes{0, 0, 1, 2, 3}; // raw, 3 of 9 samples
    damaged.channels.push_back(shortRaw);
    damaged.maskData = MaskData(mask);
    TTestLayer unplaced = TTestLayer::Solid("unplaced", 0, 0, 3, 3, 1, 1, 1);
    // Without mask data there is no rectangle to place the samples in, so this layer must end up
    // with no mask rows, although the channel itself is sound.
    unplaced.channels.push_back(MaskChannel(kChannelUserMask, mask, TBytes(9, 0))); // no mask data
    TTestLayer huge = TTestLayer::Solid("huge", 0, 0, 3, 3, 1, 1, 1);
    // 1 row of 300001 pixels, one more than a side may have, while the pixel count stays far below
    // the limit on the total.
    const TTestMask wide{0, 0, 1, 300001, 0, 0};
    TTestChannel wideChannel = MaskChannel(kChannelUserMask, wide, {});
    wideChannel.storedBytes = TBytes{0, 1, 0, 0}; // PackBits: one empty row
    huge.channels.push_back(wideChannel);
    huge.maskData = MaskData(wide);
    TTestLayer hugeEmpty = TTestLayer::Solid("huge and empty", 0, 0, 3, 3, 1, 1, 1);
    TTestChannel wideNothing = MaskChannel(kChannelUserMask, wide, {});
    wideNothing.storedBytes = TBytes{}; // Length 0: still beyond what a row may be
    hugeEmpty.channels.push_back(wideNothing);
    hugeEmpty.maskData = MaskData(wide);
    document.layers = {empty, damaged, unplaced, huge, hugeEmpty};

    const auto loaded = LoadOnDemand(document);
    TOnDemand& table = *loaded;
    ASSERT_EQ(table.read.Outcome, TReadOutcome::Loaded) << "a mask never fails the load";
    ASSERT_EQ(table.table.count, 5);
    ASSERT_TRUE(table[1].Sources.UserMask);
    // Nine pixels of the default colour 255 for the 3 x 3 mask with nothing stored.
    EXPECT_EQ(Rows(*table[1].Sources.UserMask), TBytes(9, 255));
    ASSERT_TRUE(table[2].Sources.UserMask);
    try {
        // The load succeeded and gave a rows object. The damage comes out only here, when the rows
        // are asked for, and the error names the layer by its place in the table, counting from 1.
        Rows(*table[2].Sources.UserMask);
        ADD_FAILURE() << "read";
    } catch (const EPSDError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "case.psd: the file is damaged or truncated (layer 2, channel -2: row data runs past the "
                  "channel's length)");
    }
    EXPECT_FALSE(table[3].Sources.UserMask);
    // Layer 4 stores a little data and layer 5 none, yet both give the same error. The size limit
    // therefore holds even where the rows would just be filled with the default colour.
    for (int r : {4, 5}) {
        ASSERT_TRUE(table[r].Sources.UserMask);
        try {
            Rows(*table[r].Sources.UserMask);
            ADD_FAILURE() << "read";
        } catch (const EPSDError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "case.psd: layer " + std::to_string(r) +
                          ", channel -2: the mask is 300001 x 1 pixels; at most 300000 pixels a side and "
                          "1073741824 pixels in all are supported");
        }
    }

    // Decoded at once (the window), masks are not read at all.
    TTable decoded = Load(document);
    // Load uses the default options, which decode the pixels during the load. The first layer's
    // mask gave rows on demand above, and here there must be none.
    EXPECT_FALSE(decoded[1].Sources.UserMask);
    EXPECT_FALSE(decoded[1].Sources.Stored);
}

TEST(MaskRowsTest, StoredRowsKeepTheAlphaTheDecisionLetGo) {
    TTestDocument document;
    // 4 x 2 pixels, all with alpha 128: the 8 samples expected of each channel below.
    document.layers = {TTestLayer::Solid("soft", 2, 3, 4, 2, 10, 20, 30, 128),
                       TTestLayer::Solid("opaque", 0, 0, 2, 2, 1, 2, 3)};
    const auto loaded = LoadOnDemand(document);
    TOnDemand& table = *loaded;
    // Alpha survives in Rows only if some pixel has alpha 0. Here it is 128 throughout, so Rows
    // drops it and Stored is the place where it can still be read.
    EXPECT_FALSE(table[1].Rows->Format().Alpha) << "no pixel is fully transparent";
    ASSERT_TRUE(table[1].Sources.Stored);
    EXPECT_EQ(table[1].Sources.Stored->Format(), kRgba8);
    EXPECT_EQ(Rows(*table[1].Sources.Stored, 3), TBytes(8, 128));
    EXPECT_EQ(Rows(*table[1].Sources.Stored, 0), TBytes(8, 10));
    // StoredAlpha keeps the four-channel layout, so alpha is still channel 3, but its colour
    // samples read as 0. Code that needs colour must use Stored.
    EXPECT_EQ(Rows(*table[1].Sources.StoredAlpha, 3), TBytes(8, 128));
    EXPECT_EQ(Rows(*table[1].Sources.StoredAlpha, 0), TBytes(8, 0)) << "only alpha is decoded";
    // This layer was made without an alpha value and its stored format has three channels, so a
    // caller must check the format before asking for channel 3.
    EXPECT_EQ(table[2].Sources.Stored->Format(), kRgb8);
}

} // namespace
} // namespace psdkvx
