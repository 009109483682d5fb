// Rows decoded on demand, on documents made by the test writer: any run of rows gives what
// decoding the layer whole gives.
#include "ReaderTestSupport.h"
#include "support/PngDecode.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// The batch export's way of reading: layers are checked at load and their rows decoded only
// as the PNG writer asks for them. Any run of rows must give what decoding into an image gives.
TEST(LayerRows, RowsOnDemandMatchTheDecodedImage) {
    std::vector<TTestDocument> documents = {MixedChannelsDocument()};
    for (TChannelCoding coding :
         {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip, TChannelCoding::ZipPredicted}) {
        TTestDocument document;
        document.layers = {RampLayer("ramp", 37, 5, coding, {-1, 0, 1, 2}),
                           RampLayer("alpha last", 37, 5, coding, {0, 1, 2, -1}),
                           // Rows past several of the row-start checkpoints kept every 64 rows.
                           RampLayer("tall", 3, 200, coding, {0, 1, 2, -1})};
        // Alpha that never reaches 0 is dropped.
        TTestLayer opaque = RampLayer("opaque", 129, 3, coding, {-1, 0, 1, 2});
        for (auto& sample : opaque.channels[0].samples)
            sample = std::max<std::uint8_t>(sample, 1);
        document.layers.push_back(opaque);
        // Zip rows from the middle start from where the inflation stood at a mark, kept every
        // 4 MiB of samples: here every 1024 rows (the last read below starts from it).
        if (coding == TChannelCoding::Zip || coding == TChannelCoding::ZipPredicted)
            document.layers.push_back(RampLayer("wide", 4096, 1030, coding, {0}));
        documents.push_back(document);
    }

    for (const TTestDocument& document : documents) {
        const std::vector<std::uint8_t> bytes = WritePsd(document);
        const TTable decoded = Load(bytes);
        TTable onDemand;
        LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {.Pixels = TPixels::OnDemand},
                onDemand.count, *onDemand.layers);
        ASSERT_EQ(onDemand.count, decoded.count);
        for (int l = 1; l <= decoded.count; ++l) {
            const TPSDLayerRecord& want = (*decoded.layers)[l];
            const TPSDLayerRecord& got = (*onDemand.layers)[l];
            SCOPED_TRACE(want.Name);
            EXPECT_EQ(got.Compression, want.Compression);
            const TPNGObject& image = *want.Image;
            if (std::uint64_t{image.Width()} * image.Height() == 0) {
                // Nothing to decode: the empty image itself, as always.
                ASSERT_NE(got.Image, nullptr);
                EXPECT_EQ(got.Image->IsTransparent(), image.IsTransparent());
                continue;
            }
            EXPECT_EQ(got.Image, nullptr) << "no layer is decoded whole";
            ASSERT_NE(got.Pixels(), nullptr);
            const TPixelRows& rows = *got.Pixels();
            ASSERT_EQ(rows.Width(), image.Width());
            ASSERT_EQ(rows.Height(), image.Height());
            EXPECT_EQ(rows.IsTransparent(), image.IsTransparent());
            const std::vector<std::uint8_t> all = InterleavedSamples(image);
            EXPECT_EQ(UnfilteredSamples(rows), all);
            const std::size_t rowBytes = PngBytesPerPixel(rows) * rows.Width();
            const std::uint32_t h = rows.Height();
            for (auto [first, count] : {std::pair{0u, 1u},
                                        {h - 1, 1u},
                                        {h / 2, h - h / 2},
                                        {h > 70 ? 63u : 0u, std::min(3u, h)},
                                        {h > 1026 ? 1026u : 0u, std::min(2u, h)}}) {
                SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(count));
                const auto begin = all.begin() + static_cast<std::ptrdiff_t>(first * rowBytes);
                EXPECT_TRUE(
                    UnfilteredSamples(rows, first, count) ==
                    std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count * rowBytes)));
            }
        }
    }
}

} // namespace
} // namespace psdkvx
