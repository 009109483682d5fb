// The area-average scale against the plain computation in PlacementReference.h, on odd sizes,
// offsets on both sides of 0 and the common factors, with and without alpha; and its rectangle
// on the scaled grid, so that layers that touch still touch.
#include "image/ScaleRows.h"
#include "PngTestSupport.h"
#include "image/pngimage.h"
#include "support/PlacementReference.h"
#include "support/RowSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace psdkvx {
namespace {

// Every row a source of 8-bit RGB or RGBA hands, as RGBA (alpha 255 where the rows have none):
// in three calls of uneven size, each starting on its own.
std::vector<std::uint8_t> Rgba(const TPixelRows& rows) {
    const std::uint32_t h = rows.Height();
    std::vector<std::uint8_t> samples;
    for (const auto& [first, end] : {std::pair{0u, h / 3}, std::pair{h / 3, h / 2}, std::pair{h / 2, h}}) {
        const std::vector<std::uint8_t> some = test::RowSamples(rows, first, end - first);
        samples.insert(samples.end(), some.begin(), some.end());
    }
    if (rows.Format().Alpha) return samples;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < samples.size(); i += 3) {
        out.insert(out.end(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                   samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
        out.push_back(255);
    }
    return out;
}

test::TRgbaImage AsReference(const TPNGObject& image, std::int64_t left, std::int64_t top) {
    return {left, top, image.Width(), image.Height(), Rgba(image)};
}

TEST(ScaleRowsTest, EveryPixelIsTheExactAreaAverage) {
    struct TCase {
        std::uint32_t width, height;
        std::int64_t left, top;
        TScale scale;
    } const cases[] = {
        {1, 1, 0, 0, {1, 2}},   {1, 1, 5, -3, {3, 4}}, {3, 5, -1, 2, {1, 2}},  {7, 4, 3, 3, {2, 3}},
        {9, 9, -4, -7, {3, 4}}, {5, 8, 1, 0, {1, 3}},  {11, 6, -2, 5, {5, 7}}, {16, 3, 0, -1, {1, 4}},
    };
    for (bool alpha : {false, true}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                         std::to_string(c.left) + "," + std::to_string(c.top) + " scaled " +
                         std::to_string(c.scale.P) + "/" + std::to_string(c.scale.Q) +
                         (alpha ? " RGBA" : " RGB"));
            auto image = std::make_shared<TPNGObject>(c.width, c.height);
            if (alpha) image->AddAlphaPlane();
            test::FillNoise(*image, c.width * 31 + c.height);
            const TScaleRows scaled(image, {c.left, c.top, c.width, c.height}, c.scale);
            const auto expected =
                test::PlaceByReference(AsReference(*image, c.left, c.top), 0, 0,
                                       test::TReferenceExtent::Stored, c.scale.P, c.scale.Q, 0);
            ASSERT_TRUE(expected);
            EXPECT_EQ(scaled.Rect(),
                      (TPixelRect{expected->left, expected->top, static_cast<std::uint32_t>(expected->width),
                                  static_cast<std::uint32_t>(expected->height)}));
            EXPECT_TRUE(scaled.Format().Alpha);
            EXPECT_EQ(Rgba(scaled), expected->rgba);
        }
    }
}

TEST(ScaleRowsTest, RectanglesThatTouchStillTouchOnTheScaledGrid) {
    // Two layers side by side, the second starting where the first ends, at every offset.
    for (TScale scale : {TScale{1, 2}, TScale{2, 3}, TScale{3, 4}, TScale{5, 7}}) {
        for (std::int64_t left = -9; left <= 9; ++left) {
            const TPixelRect a = ScaledRect({left, 0, 7, 1}, scale);
            const TPixelRect b = ScaledRect({left + 7, 0, 5, 1}, scale);
            EXPECT_LE(b.Left, a.Left + a.Width) << left << " at " << scale.P << "/" << scale.Q;
            EXPECT_GE(b.Left + 1, a.Left + a.Width) << left << " at " << scale.P << "/" << scale.Q;
        }
    }
}

} // namespace
} // namespace psdkvx
