// A look at a layer's alpha, front to back or in bands side by side, against a count done pixel
// by pixel here: where the visible pixels lie, how many, and whether one is partly transparent.
#include "image/AlphaScan.h"
#include "image/pngimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace psdkvx {
namespace {

TAlphaScan Counted(const TPNGObject& image) {
    TAlphaScan scan;
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            const std::uint8_t a = image.AlphaRow(y)[x];
            if (a == 0) continue;
            ++scan.Visible;
            scan.Partial = scan.Partial || a != 255;
            left = std::min<std::int64_t>(left, x), top = std::min<std::int64_t>(top, y);
            right = std::max<std::int64_t>(right, x + 1), bottom = std::max<std::int64_t>(bottom, y + 1);
        }
    if (right >= 0)
        scan.Bounds = {left, top, static_cast<std::uint32_t>(right - left),
                       static_cast<std::uint32_t>(bottom - top)};
    return scan;
}

TEST(AlphaScanTest, InBandsAsFrontToBack) {
    // Tall enough to be looked at in several bands; visible pixels in a few places only.
    struct TCase {
        const char* name;
        std::uint32_t firstRow, lastRow; // rows that may hold visible pixels
        bool partial;
    } const cases[] = {
        {"nothing visible", 1, 0, false},
        {"the last rows only", 1190, 1199, false},
        {"the first row only", 0, 0, true},
        {"scattered", 200, 1100, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPNGObject image(700, 1200);
        image.AddAlphaPlane(0);
        std::mt19937 random(7);
        for (std::uint32_t y = c.firstRow; y <= c.lastRow && y < image.Height(); ++y)
            for (int n = 0; n < 3; ++n)
                image.AlphaRow(y)[random() % 700] = c.partial && n == 1 ? 128 : 255;
        const TAlphaScan expected = Counted(image);
        for (unsigned threads : {1u, 2u, 5u}) {
            const TAlphaScan scan = ScanAlpha(image, threads);
            EXPECT_EQ(scan.Bounds, expected.Bounds) << threads;
            EXPECT_EQ(scan.Visible, expected.Visible) << threads;
            EXPECT_EQ(scan.Partial, expected.Partial) << threads;
        }
    }
}

} // namespace
} // namespace psdkvx
