// The area-average scale against the plain computation in PlacementReference.h, on odd sizes,
// offsets on both sides of 0 and the common factors, with and without alpha; and its rectangle
// on the scaled grid, so that layers that touch still touch.
#include "image/ScaleRows.h"
#include "PngTestSupport.h"
#include "image/pngimage.h"
#include "support/PlacementReference.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace psdkvx {
namespace {

// Every row a source hands, as RGBA (alpha 255 where the rows have none).
std::vector<std::uint8_t> Rgba(const TPixelRows& rows) {
    class TGather final : public TRowSink {
      public:
        TGather(const TPixelRows& rows, std::vector<std::uint8_t>& out)
            : width_(rows.Width()), format_(rows.Format()), out_(out) {}
        void Row(const TRowSamples& row) override {
            for (std::uint32_t x = 0; x < width_; ++x) {
                for (unsigned k = 0; k < 3; ++k)
                    out_.push_back(row.channels[k].samples[x * row.channels[k].step]);
                out_.push_back(format_.Alpha ? row.channels[3].samples[x * row.channels[3].step] : 255);
            }
        }

      private:
        std::uint32_t width_;
        TSampleFormat format_;
        std::vector<std::uint8_t>& out_;
    };
    std::vector<std::uint8_t> out;
    TGather gather(rows, out);
    // Row by row, in three calls of uneven size: every call starts on its own.
    const std::uint32_t h = rows.Height();
    rows.ReadRows(0, h / 3, gather);
    rows.ReadRows(h / 3, h / 2 - h / 3, gather);
    rows.ReadRows(h / 2, h - h / 2, gather);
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
