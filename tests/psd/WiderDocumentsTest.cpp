// Documents beyond 8-bit RGB PSDs: 16 bits per sample (in the ordinary layer info and in the
// Lr16 block), greyscale, and large documents (PSB) with their 8-byte lengths; the samples
// compared with a second computation of what they must be.
#include "ReaderTestSupport.h"
#include "image/FormatRows.h"
#include "support/PngDecode.h"

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// The nearest 8-bit value, worked out in floating point (no 16-bit value lies half-way).
std::uint8_t Nearest8(std::uint16_t v) {
    return static_cast<std::uint8_t>(std::lround(v * 255.0 / 65535.0));
}

// 16-bit samples that reach every byte value in both bytes, with runs for PackBits to find.
std::vector<std::uint16_t> WideRamp(std::size_t n, unsigned start, unsigned step) {
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint16_t>(start + step * i);
    for (std::size_t i = 0; i < n / 4; ++i)
        v[i] = v[0];
    return v;
}

// A width x height layer of 16-bit channels `ids` (-1 alpha, from 0), each of its own ramp.
TTestLayer WideLayer(std::uint32_t width, std::uint32_t height, TChannelCoding coding,
                     const std::vector<std::int16_t>& ids) {
    TTestLayer layer;
    layer.name = "wide";
    layer.left = 2;
    layer.top = 1;
    layer.right = 2 + static_cast<std::int32_t>(width);
    layer.bottom = 1 + static_cast<std::int32_t>(height);
    const std::size_t n = std::size_t{width} * height;
    for (std::int16_t id : ids) {
        TTestChannel channel{id, coding, {}, {}, {}};
        channel.wideSamples = id == -1 ? WideRamp(n, 0, 4099) : WideRamp(n, 300u * (id + 7), 977u * (id + 2));
        layer.channels.push_back(channel);
    }
    return layer;
}

const TTestChannel& Channel(const TTestLayer& layer, std::int16_t id) {
    for (const TTestChannel& channel : layer.channels)
        if (channel.id == id) return channel;
    throw std::logic_error("no such channel");
}

// The samples a PNG of the rows holds, as 16-bit values (8-bit rows: one byte each).
std::vector<std::uint16_t> WrittenSamples(const TPixelRows& rows) {
    const std::vector<std::uint8_t> bytes = UnfilteredSamples(rows);
    std::vector<std::uint16_t> out;
    if (rows.Format().BitsPerSample == 8) return {bytes.begin(), bytes.end()};
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    return out;
}

struct TPlacement {
    const char* what;
    std::uint16_t version;
    bool lr16;
};
constexpr TPlacement kPlacements[] = {
    {"PSD, layer info", 1, false},
    {"PSD, Lr16", 1, true},
    {"PSB, layer info", 2, false},
    {"PSB, Lr16", 2, true},
};
constexpr TChannelCoding kCodings[] = {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip,
                                       TChannelCoding::ZipPredicted};

// Every coding, in either place and either version: the window's image holds each sample made
// 8-bit, the exporter's rows hold them as stored.
TEST(SixteenBits, EveryCodingInEveryPlaceGivesEverySample) {
    for (const TPlacement& place : kPlacements) {
        for (TChannelCoding coding : kCodings) {
            SCOPED_TRACE(std::string(place.what) + ", code " + std::to_string(static_cast<int>(coding)));
            TTestDocument document;
            document.depth = 16;
            document.version = place.version;
            document.layersInLr16 = place.lr16;
            const TTestLayer layer = WideLayer(37, 6, coding, {0, -1, 1, 2});
            document.layers = {TTestLayer::GroupEnd(), layer, TTestLayer::GroupFolder("group")};
            const TBytes bytes = WritePsd(document);

            TTable decoded;
            ASSERT_EQ(Read(bytes, decoded).Outcome, TReadOutcome::Loaded);
            ASSERT_EQ(decoded.count, 3);
            EXPECT_TRUE(decoded[1].IsGroupMarker());
            EXPECT_EQ(decoded[2].Name, "wide");
            const TPNGObject& image = *decoded[2].Image;
            ASSERT_TRUE(image.IsTransparent());
            for (int c = 0; c < 3; ++c) {
                const std::vector<std::uint16_t>& wide =
                    Channel(layer, static_cast<std::int16_t>(c)).wideSamples;
                const TBytes plane = ColourPlane(image, c);
                for (std::size_t i = 0; i < wide.size(); ++i)
                    ASSERT_EQ(plane[i], Nearest8(wide[i])) << "channel " << c << ", sample " << i;
            }
            const TBytes alpha = AlphaPlane(image);
            const std::vector<std::uint16_t>& wideAlpha = Channel(layer, -1).wideSamples;
            for (std::size_t i = 0; i < wideAlpha.size(); ++i)
                ASSERT_EQ(alpha[i], Nearest8(wideAlpha[i])) << "alpha sample " << i;

            TTable onDemand;
            ASSERT_EQ(Read(bytes, onDemand, {.Pixels = TPixels::OnDemand}).Outcome, TReadOutcome::Loaded);
            const TPixelRows& rows = *onDemand[2].Pixels();
            EXPECT_EQ(rows.Format(), (TSampleFormat{TColourModel::RGB, true, 16}));
            const std::vector<std::uint16_t> written = WrittenSamples(rows);
            ASSERT_EQ(written.size(), wideAlpha.size() * 4);
            for (std::size_t i = 0; i < written.size(); ++i) {
                const std::int16_t id = i % 4 == 3 ? std::int16_t{-1} : static_cast<std::int16_t>(i % 4);
                ASSERT_EQ(written[i], Channel(layer, id).wideSamples[i / 4]) << "sample " << i;
            }
            // The same rows made 8-bit, as a PNG of the default depth is written.
            const TFormatRows narrow(std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), &rows),
                                     kRgba8);
            EXPECT_EQ(UnfilteredSamples(narrow), InterleavedSamples(image));
        }
    }
}

// The alpha decision is taken on the 8-bit samples (16-bit values up to 128 become 0), and for
// PNGs written at 16 bits on the stored samples.
TEST(SixteenBits, AlphaIsDecidedAtEachDepth) {
    struct TCase {
        std::uint16_t smallest;
        bool at8, at16;
    } cases[] = {{0, true, true}, {128, true, false}, {129, false, false}, {65535, false, false}};
    for (const TCase& c : cases) {
        for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
            SCOPED_TRACE(c.smallest);
            TTestDocument document;
            document.depth = 16;
            TTestLayer layer = WideLayer(5, 4, TChannelCoding::Zip, {-1, 0, 1, 2});
            layer.channels[0].wideSamples.assign(20, 65535);
            layer.channels[0].wideSamples[13] = c.smallest;
            document.layers = {layer};
            TTable table;
            Read(WritePsd(document), table, {.Pixels = pixels});
            EXPECT_EQ(table[1].Pixels()->IsTransparent(), c.at8);
            EXPECT_EQ(table[1].StoredDepthAlpha, c.at16);
        }
    }
}

// The budget of samples a layer may declare beyond its data counts bytes: a 16-bit layer of as
// many pixels needs twice the bytes.
TEST(SixteenBits, TheBudgetCountsBytes) {
    for (std::uint16_t depth : {std::uint16_t{8}, std::uint16_t{16}}) {
        SCOPED_TRACE(depth);
        TTestDocument document;
        document.depth = depth;
        TTestLayer layer = TTestLayer::Solid("thin", 0, 0, 4, 3, 1, 2, 3);
        for (TTestChannel& channel : layer.channels)
            channel.storedBytes = TBytes{0, 0, 1, 2, 3, 4};
        layer.right = 1024;
        layer.bottom = 600; // 614400 pixels: within the budget at 8 bits, beyond it at 16
        document.layers = {layer};
        TTable table;
        try {
            Read(WritePsd(document), table);
            ADD_FAILURE() << "loaded";
        } catch (const EPSDError& error) {
            // At 8 bits the rows are checked, and found short; at 16 the budget stops it first.
            EXPECT_EQ(std::string(error.what()),
                      depth == 8
                          ? "case.psd: " + kDamaged +
                                "layer 1, channel 0: row data runs past the channel's length)"
                          : "case.psd: layer 1 is 1024 x 600 pixels, more than its channel data could fill");
        }
    }
}

// Photoshop pads the global blocks before Lr16 to 4 bytes; their lengths do not say so.
TEST(SixteenBits, Lr16IsFoundBehindOtherGlobalBlocks) {
    for (std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
        TTestDocument document;
        document.depth = 16;
        document.version = version;
        document.layersInLr16 = true;
        document.globalBlocks = {{"Patt", {}}, {"LMsk", TBytes(14, 1)}, {"Txt2", TBytes(3, 2)}};
        document.layers = {TTestLayer::Solid("a", 0, 0, 3, 2, 10, 20, 30),
                           TTestLayer::Solid("b", 1, 1, 2, 2, 4, 5, 6)};
        const TTable table = Load(document);
        ASSERT_EQ(table.count, 2) << "version " << version;
        EXPECT_EQ(ColourPlane(*(*table.layers)[2].Image, 2), TBytes(4, 6));
    }
    // Without an Lr16 block a 16-bit document has no layers, as an 8-bit one whose layer info is empty.
    TTestDocument empty;
    empty.depth = 16;
    empty.layersInLr16 = true;
    empty.globalBlocks = {{"Patt", {}}};
    TBytes bytes = WritePsd(empty);
    const std::string key = "Lr16";
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    ASSERT_NE(at, bytes.end());
    *at = 'X'; // another block
    EXPECT_EQ(Load(bytes).count, 0);
}

// Greyscale: channel 0 is grey, -1 alpha; the window shows it as grey RGB, the rows are grey.
TEST(Greyscale, ChannelZeroIsGreyAndMinusOneAlpha) {
    for (std::uint16_t depth : {std::uint16_t{8}, std::uint16_t{16}}) {
        for (bool alpha : {false, true}) {
            for (TChannelCoding coding : kCodings) {
                SCOPED_TRACE("depth " + std::to_string(depth) + (alpha ? ", alpha" : "") + ", code " +
                             std::to_string(static_cast<int>(coding)));
                TTestDocument document = GreyDocument(depth);
                TTestLayer layer =
                    RampLayer("grey", 9, 5, coding,
                              alpha ? std::vector<std::int16_t>{-1, 0} : std::vector<std::int16_t>{0});
                document.layers = {layer};
                const TBytes bytes = WritePsd(document);
                const TBytes grey = Channel(layer, 0).samples;

                TTable decoded;
                Read(bytes, decoded);
                const TPNGObject& image = *decoded[1].Image;
                EXPECT_EQ(image.IsTransparent(), alpha); // the ramp's alpha starts at 0
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(ColourPlane(image, c), grey);
                if (alpha) {
                    EXPECT_EQ(AlphaPlane(image), Channel(layer, -1).samples);
                }

                TTable onDemand;
                Read(bytes, onDemand, {.Pixels = TPixels::OnDemand});
                const TPixelRows& rows = *onDemand[1].Pixels();
                EXPECT_EQ(rows.Format(),
                          (TSampleFormat{TColourModel::Grey, alpha, static_cast<std::uint8_t>(depth)}));
                const std::vector<std::uint16_t> written = WrittenSamples(rows);
                const std::size_t channels = alpha ? 2 : 1;
                ASSERT_EQ(written.size(), grey.size() * channels);
                for (std::size_t i = 0; i < grey.size(); ++i) {
                    // Each 8-bit sample v is stored at 16 bits as v x 257.
                    const unsigned scale = depth == 16 ? 257 : 1;
                    EXPECT_EQ(written[i * channels], grey[i] * scale);
                    if (alpha) {
                        EXPECT_EQ(written[i * channels + 1], Channel(layer, -1).samples[i] * scale);
                    }
                }
            }
        }
    }
}

// A PSB's lengths of 8 bytes: sections, channels, PackBits row counts and the blocks the format
// widens (by key, or by the 8B64 signature); the same layers read from a PSD and a PSB.
TEST(LargeDocuments, ReadAsThePsdOfTheSameLayers) {
    TTestDocument document;
    TTestLayer packed = RampLayer("packed", 300, 7, TChannelCoding::PackBits, {-1, 0, 1, 2, -2});
    packed.blocks = {{"FXid", TBytes(5, 9)}, {"lyid", TBytes(4, 1)}, {"PxSD", TBytes(2, 3)}};
    document.layers = {TTestLayer::GroupEnd(), packed,
                       RampLayer("zipped", 5, 40, TChannelCoding::Zip, {0, 1, 2}),
                       TTestLayer::GroupFolder("folder", 26)};
    const TTable psd = Load(document);
    document.version = 2;
    document.layers[1].blocks[2].signature = "8B64";
    const TTable psb = Load(document);
    ASSERT_EQ(psd.count, 4);
    ASSERT_EQ(psb.count, 4);
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        const TPSDLayerRecord& a = (*psd.layers)[r];
        const TPSDLayerRecord& b = (*psb.layers)[r];
        EXPECT_EQ(b.Name, a.Name);
        EXPECT_EQ(b.Extras, a.Extras);
        EXPECT_EQ(b.SectionType, a.SectionType);
        EXPECT_EQ(b.ChannelCount, a.ChannelCount);
        ASSERT_EQ(b.Image != nullptr, a.Image != nullptr);
        if (!a.Image || a.Width == 0) continue;
        EXPECT_EQ(InterleavedSamples(*b.Image), InterleavedSamples(*a.Image));
    }
    EXPECT_EQ((*psb.layers)[2].Extras, "FXid lyid PxSD ");
    // PackBits row counts of 4 bytes: the channel is 2 more bytes a row than in the PSD.
    EXPECT_EQ((*psb.layers)[2].ChannelInfo[1].Length, (*psd.layers)[2].ChannelInfo[1].Length + 2 * 7);
}

std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A channel that declares more than 4 GiB but stores little is damage, found before anything is
// allocated for it.
TEST(LargeDocuments, AChannelOverFourGiBThatIsNotStoredIsDamaged) {
    TTestDocument document;
    document.version = 2;
    TTestLayer layer;
    layer.name = "big";
    layer.right = 200000;
    layer.bottom = 100000;
    for (std::int16_t id = 0; id <= 2; ++id)
        layer.channels.push_back({id, TChannelCoding::Zip, {}, TBytes{0, 2, 0x78, 0x9C}, {}});
    layer.channels[1].lengthOverride = std::uint64_t{5} << 30;
    document.layers = {layer};
    const TBytes bytes = WritePsd(document);
    for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
        const std::uint64_t before = ResidentBytes();
        TTable table;
        try {
            Read(bytes, table, {.Pixels = pixels});
            ADD_FAILURE() << "loaded";
        } catch (const EPSDError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "case.psd: " + kDamaged +
                          "layer 1, channel 1: the channel's data runs past the end of the file)");
        }
        EXPECT_TRUE(table.Untouched());
        EXPECT_LT(ResidentBytes(), before + (std::uint64_t{64} << 20));
    }
}

// Layers up to 300000 pixels a side are read row by row; the window cannot hold such an image
// and says so, as for any layer whose memory cannot be had.
TEST(LargeDocuments, LayersOf300000PixelsASide) {
    TTestDocument document;
    document.version = 2;
    TTestLayer layer;
    layer.name = "vast";
    layer.right = 300000;
    layer.bottom = 300000;
    for (std::int16_t id = 0; id <= 2; ++id)
        layer.channels.push_back({id, TChannelCoding::Raw, {}, TBytes{}, {}}); // stores nothing
    document.layers = {layer};
    const TBytes bytes = WritePsd(document);
    TTable onDemand;
    ASSERT_EQ(Read(bytes, onDemand, {.Pixels = TPixels::OnDemand}).Outcome, TReadOutcome::Loaded);
    const TPixelRows& rows = *onDemand[1].Pixels();
    EXPECT_EQ(rows.Width(), 300000u);
    EXPECT_EQ(rows.Height(), 300000u);
    const std::vector<std::uint8_t> last = UnfilteredSamples(rows, 299999, 1);
    EXPECT_EQ(last, std::vector<std::uint8_t>(900000, 0));

    TTable decoded;
    try {
        Read(bytes, decoded);
        ADD_FAILURE() << "a 300000 x 300000 image was held";
    } catch (const EPSDError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "case.psd: layer 1 \"vast\" (300000 x 300000 pixels) needs more memory than is available");
    }
}

// A 16-bit PSB cut at every length loads whole or fails with the damaged-file error.
TEST(LargeDocuments, EveryPrefixLoadsOrFailsCleanly) {
    TTestDocument document;
    document.version = 2;
    document.depth = 16;
    document.layersInLr16 = true;
    document.width = document.height = 4;
    document.layers = {WideLayer(4, 3, TChannelCoding::PackBits, {-1, 0, 1, 2}),
                       WideLayer(3, 2, TChannelCoding::ZipPredicted, {0, 1, 2})};
    const TBytes whole = WritePsd(document);
    ASSERT_EQ(Load(whole).count, 2);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const TBytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        TTable table;
        try {
            Read(prefix, table);
        } catch (const EPSDError& error) {
            EXPECT_NE(std::string(error.what()).find(kDamaged), std::string::npos) << error.what();
            EXPECT_TRUE(table.Untouched());
            continue;
        }
        // Refused when the header is cut short; else whole (only the merged image was cut).
        EXPECT_TRUE(size < 26 ? table.Untouched() : table.count == 2) << size;
    }
}

} // namespace
} // namespace psdkvx
