// Rows seen through a rectangle: every output sample checked against a second, plain
// computation (the source's sample where the rectangle's pixel lies on it, else 0), for
// rectangles inside, across and beside the source, on sources with and without alpha.
#include "image/RectRows.h"
#include "PngTestSupport.h"
#include "image/pngimage.h"

#include "support/RowSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace psdkvx {
namespace {

// Every row a source hands, as interleaved samples: in two calls, so that a call that starts
// inside the rectangle is read too; and a call for no rows hands nothing.
std::vector<std::uint8_t> Gather(const TPixelRows& rows) {
    EXPECT_TRUE(test::RowSamples(rows, 0, 0).empty());
    return test::RowSamples(rows, std::max<std::uint32_t>((rows.Height() + 1) / 2, 1));
}

struct TRectCase {
    const char* name;
    TPixelRect rect;
};

TEST(RectRowsTest, EachPixelIsTheSourcesOrTransparent) {
    // A 5 x 4 source placed at (-2, 3).
    const TPixelRect source{-2, 3, 5, 4};
    const TRectCase cases[] = {
        {"the source itself", source},
        {"inside", {-1, 4, 3, 2}},
        {"one pixel", {2, 6, 1, 1}},
        {"a margin all round", {-4, 1, 9, 8}},
        {"across the left edge", {-5, 3, 5, 4}},
        {"across the bottom right corner", {1, 5, 6, 6}},
        {"beside it", {10, 3, 4, 2}},
        {"above it", {-2, -5, 5, 8}},
    };
    for (bool alpha : {false, true}) {
        auto image = std::make_shared<TPNGObject>(source.Width, source.Height);
        if (alpha) image->AddAlphaPlane();
        test::FillNoise(*image, 7);
        const std::vector<std::uint8_t> from = Gather(*image);
        const unsigned fromChannels = image->Format().Channels();
        for (const TRectCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (alpha ? ", RGBA" : ", RGB"));
            const TRectRows rows(image, source, c.rect);
            const bool inside = c.rect.Left >= source.Left && c.rect.Top >= source.Top &&
                                c.rect.Left + c.rect.Width <= source.Left + source.Width &&
                                c.rect.Top + c.rect.Height <= source.Top + source.Height;
            ASSERT_EQ(rows.Format().Alpha, alpha || !inside);
            const unsigned channels = rows.Format().Channels();
            std::vector<std::uint8_t> expected;
            for (std::int64_t y = c.rect.Top; y < c.rect.Top + c.rect.Height; ++y) {
                for (std::int64_t x = c.rect.Left; x < c.rect.Left + c.rect.Width; ++x) {
                    const bool on = x >= source.Left && x < source.Left + source.Width && y >= source.Top &&
                                    y < source.Top + source.Height;
                    for (unsigned k = 0; k < channels; ++k) {
                        std::uint8_t sample = 0;
                        if (on) {
                            const std::size_t pixel =
                                static_cast<std::size_t>((y - source.Top) * source.Width + (x - source.Left));
                            sample = k < fromChannels ? from[pixel * fromChannels + k] : 255;
                        }
                        expected.push_back(sample);
                    }
                }
            }
            EXPECT_EQ(Gather(rows), expected);
        }
    }
}

} // namespace
} // namespace psdkvx
