// Preparing layers on documents made by the test writer: the pixel budget and the limits,
// and layers that store no pixels.
#include "ReaderTestSupport.h"
#include "image/PngWriter.h"
#include "platform/TestHooks.h"
#include "support/PngDecode.h"
#include "toolkit/ByteSink.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// Freezes a layer's channel bytes so that its rectangle can change without the writer following.
void StoreAsIs(TTestLayer& layer) {
    for (auto& channel : layer.channels) {
        std::vector<std::uint8_t> bytes = {0, 0};
        bytes.insert(bytes.end(), channel.samples.begin(), channel.samples.end());
        channel.storedBytes = bytes;
    }
}

// Layers that declare more pixels than their data could fill or than the table allows.
TEST(LayerPreparation, LayersBeyondTheLimitsGiveClearErrors) {
    const THostileCase cases[] = {
        {"huge layer of a tiny file", WithLayer([](TTestLayer& l) {
             StoreAsIs(l);
             l.right = 10000;
             l.bottom = 10000;
         }),
         "layer 1 is 10000 x 10000 pixels, more than its channel data could fill", false},
        {"zip data that holds far less than it could", WithLayer([](TTestLayer& l) {
             StoreAsIs(l);
             // 300000 stored bytes could inflate to 300 million samples, but they are no zlib stream.
             l.channels[1].storedBytes = TBytes(300000, 0);
             (*l.channels[1].storedBytes)[1] = 2;
             l.right = 12000;
             l.bottom = 12000;
         }),
         "layer 1 is 12000 x 12000 pixels, more than its channel data could fill", false},
        {"30000 x 30000 in a tiny file", WithLayer([](TTestLayer& l) {
             StoreAsIs(l);
             l.right = 30000;
             l.bottom = 30000;
         }),
         "layer 1 is 30000 x 30000 pixels, more than its channel data could fill", false},
        {"beyond the ceiling", WithLayer([](TTestLayer& l) {
             StoreAsIs(l); // the ceiling comes before the data
             l.right = 40000;
             l.bottom = 300001;
         }),
         "layer 1 is 40000 x 300001 pixels; at most 300000 pixels a side are supported", false},
        {"wider than the ceiling", WithLayer([](TTestLayer& l) {
             l.channels.clear(); // stores nothing: only the ceiling stops it
             l.right = 300001;
             l.bottom = 1;
         }),
         "layer 1 is 300001 x 1 pixels; at most 300000 pixels a side are supported", false},
        {"width beyond 32 bits of difference", WithLayer([](TTestLayer& l) {
             StoreAsIs(l);
             l.left = -2000000000;
             l.right = 2000000000;
             l.bottom = 1;
         }),
         "layer 1 is 4000000000 x 1 pixels; at most 300000 pixels a side are supported", false},
        {"empty layers do not make room for one that declares more than its data",
         [] {
             TTestDocument d;
             for (int i = 0; i < 4; ++i) {
                 TTestLayer l = TTestLayer::Solid("empty", 0, 0, 512, 512, 0, 0, 0);
                 l.channels.clear();
                 d.layers.push_back(l);
             }
             TTestLayer tiny = TTestLayer::Solid("tiny", 0, 0, 4, 3, 1, 2, 3);
             StoreAsIs(tiny);
             tiny.right = 2000;
             tiny.bottom = 1000;
             d.layers.push_back(tiny);
             return WritePsd(d);
         },
         "layer 5 is 2000 x 1000 pixels, more than its channel data could fill", false},
    };
    ExpectClearErrors(cases);
}

// Pages of this process that are in memory, in bytes.
std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A layer that stores no pixels is zeros throughout, in any number, at any size: it costs no
// memory until something is written into it, and never counts against the data a document
// must have for what it declares.
TEST(LayerPreparation, LayersThatStoreNoPixelsLoadAsZeros) {
    auto empty = [](std::uint32_t width, std::uint32_t height, std::function<void(TTestLayer&)> channels) {
        TTestLayer layer;
        layer.name = "empty";
        layer.left = 5;
        layer.top = 6;
        layer.right = 5 + static_cast<std::int32_t>(width);
        layer.bottom = 6 + static_cast<std::int32_t>(height);
        channels(layer);
        return layer;
    };
    auto none = [](TTestLayer&) {};
    auto lengthZero = [](TTestLayer& l) {
        for (std::int16_t id = -1; id <= 2; ++id)
            l.channels.push_back({id, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{}, {}});
    };
    auto onlyMasks = [](TTestLayer& l) {
        l.channels = {{-2, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{0, 0, 1, 2, 3}, {}},
                      {-3, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{0, 0, 4}, {}}};
    };
    // PackBits with a table of empty rows: the rows decode to zeros.
    auto emptyRows = [](bool alpha) {
        return [alpha](TTestLayer& l) {
            for (std::int16_t id = alpha ? -1 : 0; id <= 2; ++id) {
                std::vector<std::uint8_t> stored(2 + std::size_t{2} * l.Height(), 0);
                stored[1] = 1;
                l.channels.push_back({id, TChannelCoding::PackBits, {}, stored, {}});
            }
        };
    };
    struct TCase {
        const char* what;
        std::vector<TTestLayer> layers;
        bool transparent;
    } cases[] = {
        {"one layer of 1100 x 1000 without channels", {empty(1100, 1000, none)}, false},
        {"Length-0 channels", {empty(1100, 1000, lengthZero)}, false},
        {"mask channels only", {empty(1100, 1000, onlyMasks)}, false},
        {"PackBits rows that are all empty", {empty(1100, 1000, emptyRows(false))}, false},
        {"an alpha channel of empty rows: transparent", {empty(1100, 1000, emptyRows(true))}, true},
        {"twenty layers of 512 x 512", std::vector<TTestLayer>(20, empty(512, 512, none)), false},
        {"one layer of 8000 x 8000", {empty(8000, 8000, none)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDocument document;
        document.layers = c.layers;
        const std::vector<std::uint8_t> bytes = WritePsd(document);
        for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
            SCOPED_TRACE(pixels == TPixels::Decoded ? "decoded" : "on demand");
            const std::uint64_t before = ResidentBytes();
            TTable table;
            LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {false, pixels}, table.count,
                    *table.layers);
            // Far less than the layers' samples: nothing was written into them.
            EXPECT_LT(ResidentBytes(), before + (std::uint64_t{32} << 20));
            ASSERT_EQ(table.count, c.layers.size());
            for (int r = 1; r <= table.count; ++r) {
                const TPixelRows* rows = table[r].Pixels();
                ASSERT_NE(rows, nullptr);
                EXPECT_EQ(pixels == TPixels::Decoded, table[r].Image != nullptr);
                EXPECT_EQ(rows->IsTransparent(), c.transparent);
                if (r > 1 || c.layers[0].Width() > 2000) continue; // one PNG is enough
                TMemorySink png;
                WritePng(*rows, 1, png, 1);
                const TDecoded decoded = DecodeWithLibpng(png.bytes);
                ASSERT_EQ(decoded.error, "");
                EXPECT_EQ(decoded.width, c.layers[0].Width());
                EXPECT_EQ(decoded.height, c.layers[0].Height());
                EXPECT_EQ(decoded.alpha, c.transparent);
                EXPECT_EQ(std::count(decoded.samples.begin(), decoded.samples.end(), 0),
                          static_cast<std::ptrdiff_t>(decoded.samples.size()));
            }
        }
    }
}

} // namespace
} // namespace psdkvx
