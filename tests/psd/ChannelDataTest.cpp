// Channel data on documents made by the test writer: raw, PackBits and zip, where each
// channel ends, and damaged data.
#include "ReaderTestSupport.h"

#include <algorithm>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// Each coding is tried with the alpha channel first and last in the record, so samples must land
// by channel id and not by position. The sizes are odd, 37 by 5 and 129 by 3, and the samples read
// back are compared with those handed to the writer.
TEST(ChannelData, DecodesEveryCodingIntoTheImage) {
    const TChannelCoding codings[] = {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip,
                                      TChannelCoding::ZipPredicted};
    for (TChannelCoding coding : codings) {
        for (auto ids : {std::vector<std::int16_t>{-1, 0, 1, 2}, std::vector<std::int16_t>{0, 1, 2, -1}}) {
            SCOPED_TRACE(static_cast<int>(coding));
            TTestDocument document;
            TTestLayer layer = RampLayer("ramp", 37, 5, coding, ids);
            TTestLayer opaque = RampLayer("opaque", 129, 3, coding, ids);
            // Raising alpha to at least 1 turns 0 into 1 and leaves 1 to 255 as they are, so this
            // layer has no fully transparent pixel. The other layer keeps its alpha as made, which
            // gives one layer for each side of the alpha decision checked at the end of the loop.
            for (auto& channel : opaque.channels)
                if (channel.id == -1)
                    for (auto& s : channel.samples)
                        s = static_cast<std::uint8_t>(std::max<int>(s, 1));
            document.layers = {layer, opaque};
            TTable table = Load(document);
            ASSERT_EQ(table.count, 2);
            // The loaded table counts layers from 1 and the document's vector from 0, hence l - 1
            // for the written layer.
            for (int l = 1; l <= 2; ++l) {
                const TTestLayer& written = document.layers[static_cast<std::size_t>(l - 1)];
                const TPNGObject& image = *table[l].Image;
                ASSERT_EQ(image.Width(), written.Width());
                ASSERT_EQ(image.Height(), written.Height());
                // All channels of a layer share one coding here, so the expected code is the same
                // whichever channel was decoded last. The cast relies on the enum's values being
                // the codes stored in the file.
                EXPECT_EQ(table[l].Compression, static_cast<std::int16_t>(coding));
                for (const auto& channel : written.channels) {
                    // Ids 0 to 2 serve directly as colour plane numbers. Alpha is compared for
                    // layer 1 only, because layer 2's image no longer has an alpha plane to read.
                    if (channel.id >= 0) {
                        EXPECT_EQ(ColourPlane(image, channel.id), channel.samples);
                    } else if (l == 1) {
                        EXPECT_EQ(AlphaPlane(image), channel.samples);
                    }
                }
            }
            EXPECT_TRUE(table[1].Image->IsTransparent());
            // Alpha with no fully transparent pixel is dropped; colour stays.
            EXPECT_FALSE(table[2].Image->IsTransparent());
        }
    }
}

TEST(ChannelData, ChannelBoundariesComeFromLength) {
    const TTestDocument document = MixedChannelsDocument();
    TTable table = Load(document);
    // Layers 1 to 5 are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(table.count, 5);
    const TPNGObject& mixed = *table[1].Image;
    EXPECT_EQ(ColourPlane(mixed, 0), document.layers[0].channels[0].samples);
    EXPECT_EQ(ColourPlane(mixed, 1), std::vector<std::uint8_t>(36, 0x11));
    EXPECT_EQ(ColourPlane(mixed, 2), std::vector<std::uint8_t>(36, 0x22)); // the later blue wins
    EXPECT_FALSE(mixed.IsTransparent()); // an alpha channel of Length 0 counts as absent
    EXPECT_EQ(table[1].Compression, 0);  // code of the last decoded channel

    const TPNGObject& alpha = *table[2].Image;
    ASSERT_TRUE(alpha.IsTransparent());
    EXPECT_EQ(AlphaPlane(alpha), document.layers[1].channels[0].samples);
    EXPECT_EQ(ColourPlane(alpha, 0), std::vector<std::uint8_t>(12, 0));

    // A layer without rows still gets an Image, and its width of 5 survives although it holds no
    // pixel.
    EXPECT_EQ(table[3].Image->Width(), 5u);
    EXPECT_FALSE(table[3].Image->IsTransparent()); // no rows: no transparent sample
    // Group markers also get an Image that can be dereferenced, one of width 0.
    for (int l : {4, 5}) {
        EXPECT_TRUE(table[l].IsGroupMarker());
        EXPECT_EQ(table[l].Image->Width(), 0u);
    }
    EXPECT_EQ(table[4].SectionType, kSectionDivider);
    EXPECT_EQ(table[5].SectionType, kSectionOpenFolder);
}

// Channel data that cannot be what its record says: found only when the pixels are read.
TEST(ChannelData, DamagedChannelDataNamesTheChannel) {
    // Each case damages one channel of a layer and gives the whole message expected for it. The
    // first two stored bytes are the compression code, high byte first, so {0, 5, ...} is reported
    // as code 5. Layers are numbered from 1 in the messages, while channels are named by id:
    // channels[0] is channel -1 and channels[3] is channel 2.
    const THostileCase cases[] = {
        {"alpha of Length 1", WithLayer([](TTestLayer& l) { l.channels[0].storedBytes = TBytes{0}; }),
         kDamaged + "layer 1, channel -1: Length 1 cannot hold the compression code)", false},
        {"unknown code", WithLayer([](TTestLayer& l) {
             l.channels[1].storedBytes = TBytes{0, 5, 1, 2};
         }),
         kDamaged + "layer 1, channel 0: unknown compression code 5)", false},
        {"raw rows past Length", WithLayer([](TTestLayer& l) {
             l.channels[2].storedBytes = TBytes{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
         }),
         kDamaged + "layer 1, channel 1: row data runs past the channel's length)", false},
        {"PackBits table past Length",
         WithLayer([](TTestLayer& l) { l.channels[3].storedBytes = TBytes{0, 1, 0, 2, 0, 2}; }),
         kDamaged + "layer 1, channel 2: row data runs past the channel's length)", false},
        {"PackBits rows past Length", WithLayer([](TTestLayer& l) {
             // The row table gives lengths 2, 2 and 9, 13 bytes in all, but only 5 bytes follow
             // it. The first two rows fit and the third runs out.
             l.channels[3].storedBytes = TBytes{0, 1, 0, 2, 0, 2, 0, 9, 0xFD, 1, 0xFD, 2, 0xFD};
         }),
         kDamaged + "layer 1, channel 2: row data runs past the channel's length)", false},
        {"zip ends short", WithLayer([](TTestLayer& l) {
             l.channels[1].samples.resize(11);
             l.channels[1].coding = TChannelCoding::Zip;
             // This data opens with a regular zlib header, unlike the next case, whose bytes after
             // the code are no zlib stream at all. Both must end in the same message.
             l.channels[1].storedBytes =
                 TBytes{0, 2, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
         }),
         kDamaged + "layer 1, channel 0: the zip data is corrupt or ends short)", false},
        {"zip corrupt",
         WithLayer([](TTestLayer& l) { l.channels[1].storedBytes = TBytes{0, 3, 1, 2, 3, 4, 5}; }),
         kDamaged + "layer 1, channel 0: the zip data is corrupt or ends short)", false},
        {"Length past the end of the file",
         WithLayer([](TTestLayer& l) { l.channels[2].lengthOverride = 0x7FFFFFF0; }),
         kDamaged + "layer 1, channel 1: the channel's data runs past the end of the file)", false},
    };
    ExpectClearErrors(cases);
}

} // namespace
} // namespace psdkvx
