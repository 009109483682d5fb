// The adapters that change alpha, each output sample checked against a second, plain
// computation in doubles (round(a * f / 255), halves up): a factor plane lying inside, across
// and beside the rows, a constant, a mask density, an alpha plane taken out, alpha dropped, and
// the question whether some alpha is below opaque.
#include "image/AlphaDecision.h"
#include "image/AlphaPlaneRows.h"
#include "image/AlphaProduct.h"
#include "image/MaskDensityRows.h"
#include "image/MultiplyAlphaRows.h"
#include "image/OpaqueRows.h"
#include "image/pngimage.h"

#include "support/RowSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace psdkvx {
namespace {

// A grey plane in memory.
class TPlane final : public TPixelRows {
  public:
    // The caller must pass width * height samples, row after row: the size is not checked here,
    // and ReadRows finds a row by its offset alone.
    TPlane(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> samples)
        : width_(width), height_(height), samples_(std::move(samples)) {}
    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    TSampleFormat Format() const override { return {TColourModel::Grey, false, 8}; }
    // Rows go to the sink one at a time and in order, as pointers into samples_, so they last only
    // as long as the plane does. The bound is summed in 64 bits because first + count could wrap
    // in 32 and pass. It makes a test fail when an adapter asks for factor or mask rows that the
    // plane does not have.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        EXPECT_LE(std::uint64_t{first} + count, height_) << "rows asked for beyond the plane";
        for (std::uint32_t y = first; y < first + count; ++y) {
            TRowSamples row;
            row.channels[0] = {samples_.data() + std::size_t{y} * width_, 1};
            sink.Row(row);
        }
    }

  private:
    std::uint32_t width_, height_;
    std::vector<std::uint8_t> samples_;
};

// The generator comes by reference, so a call goes on where the last one stopped; with the fixed
// seeds used below, a failing case comes back with the same bytes.
std::vector<std::uint8_t> Random(std::size_t n, std::mt19937& random) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random() & 0xFF);
    return bytes;
}

// Without alpha the image gets no alpha plane at all, rather than one full of 255, so the adapters
// are also tried on plain RGB. The plane has to be added before AlphaRow is written.
std::shared_ptr<TPNGObject> RandomImage(std::uint32_t width, std::uint32_t height, bool alpha,
                                        std::mt19937& random) {
    auto image = std::make_shared<TPNGObject>(width, height);
    if (alpha) image->AddAlphaPlane();
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width * 3; ++x)
            image->ColourRow(y)[x] = static_cast<std::uint8_t>(random() & 0xFF);
        if (alpha)
            for (std::uint32_t x = 0; x < width; ++x)
                image->AlphaRow(y)[x] = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return image;
}

// Every row handed, interleaved, asked for in parts of `part` rows.
std::vector<std::uint8_t> Gather(const TPixelRows& rows, std::uint32_t part) {
    return test::RowSamples(rows, part);
}

// The expected value for the tests below: 200 by 100 is 78.43 and gives 78, and 255 by f gives f
// itself, so an opaque pixel takes on the factor unchanged.
std::uint8_t Product(unsigned a, unsigned f) {
    return static_cast<std::uint8_t>(std::floor(a * f / 255.0 + 0.5));
}

TEST(AlphaProductTest, RoundsHalvesUpOverEveryPair) {
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned f = 0; f < 256; ++f) {
            // The exact quotient's fraction is a multiple of 1/255, never 1/2 itself, so the plain
            // rounding of the double is exact here.
            ASSERT_EQ(MultiplyAlpha(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(f)),
                      Product(a, f))
                << a << " x " << f;
            // Density scales a mask value's distance from 255, not the value itself: 100 at
            // density 128 has the distance 155, which shrinks to 155 * 128 / 255 = 77.8, rounded
            // to 78, and the result is 177.
            ASSERT_EQ(MaskAtDensity(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(f)),
                      255 - Product(255 - a, f));
        }
    EXPECT_EQ(MultiplyAlpha(255, 128), 128);
    EXPECT_EQ(MultiplyAlpha(1, 128), 1);   // 0.502: up
    EXPECT_EQ(MultiplyAlpha(1, 127), 0);   // 0.498: down
    EXPECT_EQ(MaskAtDensity(0, 0), 255);   // no density: nothing of the mask
    EXPECT_EQ(MaskAtDensity(0, 255), 0);   // full density: the mask as stored
    EXPECT_EQ(MaskAtDensity(0, 128), 127); // 255 - round(255 * 128 / 255)
}

struct TFactorCase {
    const char* name;
    TPixelRect factorAt; // the rows lie at (10, 20), 7 x 5
};

// Rows and factor are each placed by a rectangle in the same coordinates, and only where the two
// overlap does the factor plane count; elsewhere `outside` takes its place. The value 77 shows
// that `outside` is really multiplied in, which 0 and 255 alone could not tell from clearing or
// keeping the alpha.
TEST(MultiplyAlphaRowsTest, EachAlphaIsTimesTheFactorOverItOrOutside) {
    const TPixelRect at{10, 20, 7, 5};
    const TFactorCase cases[] = {
        {"the rows' own place", at},
        {"inside", {12, 21, 3, 2}},
        {"all round", {5, 15, 20, 20}},
        {"across the top left corner", {8, 18, 4, 4}},
        {"across the bottom right corner", {15, 23, 9, 9}},
        {"beside", {30, 20, 4, 4}},
        {"no samples", {10, 20, 0, 0}},
    };
    std::mt19937 random(7);
    for (bool alpha : {false, true})
        for (const TFactorCase& c : cases)
            for (std::uint8_t outside : {std::uint8_t{0}, std::uint8_t{255}, std::uint8_t{77}}) {
                SCOPED_TRACE(std::string(c.name) + (alpha ? ", RGBA" : ", RGB") + ", outside " +
                             std::to_string(outside));
                const auto image = RandomImage(at.Width, at.Height, alpha, random);
                // For "no samples" this is a plane of 0 x 0 with an empty vector, so every pixel
                // must take the outside value and no factor row may be asked for.
                const auto factor = std::make_shared<TPlane>(
                    c.factorAt.Width, c.factorAt.Height,
                    Random(std::size_t{c.factorAt.Width} * c.factorAt.Height, random));
                const TMultiplyAlphaRows rows(image, at, factor, c.factorAt, outside);
                // The output has an alpha channel even when the image has none, since the factor
                // can make its pixels transparent.
                ASSERT_EQ(rows.Format(), kRgba8);
                // The five rows are read singly, then as 2, 2 and 1, then at once: the factor row
                // must follow from the row asked for, not from where a part begins.
                for (std::uint32_t part : {1u, 2u, 5u}) {
                    const std::vector<std::uint8_t> got = Gather(rows, part);
                    ASSERT_EQ(got.size(), std::size_t{at.Width} * at.Height * 4);
                    const std::vector<std::uint8_t> factorSamples = Gather(*factor, 100);
                    for (std::uint32_t y = 0; y < at.Height; ++y)
                        for (std::uint32_t x = 0; x < at.Width; ++x) {
                            // The pixel's place within the factor plane, signed because it may lie
                            // to the left or above. In the top left corner case the first pixel
                            // gives fx = 10 - 8 = 2 and fy = 20 - 18 = 2, so factor sample 2 * 4 +
                            // 2 = 10 applies; at x = 2, fx is 4, no longer below the width, and
                            // `outside` applies.
                            const std::int64_t fx = at.Left + x - c.factorAt.Left,
                                               fy = at.Top + y - c.factorAt.Top;
                            const bool over =
                                fx >= 0 && fy >= 0 && fx < c.factorAt.Width && fy < c.factorAt.Height;
                            const unsigned f =
                                over ? factorSamples[static_cast<std::size_t>(fy * c.factorAt.Width + fx)]
                                     : outside;
                            // An image without alpha counts as opaque, so its new alpha is exactly
                            // the factor.
                            const unsigned a = alpha ? image->AlphaRow(y)[x] : 255;
                            const std::uint8_t* pixel = got.data() + (std::size_t{y} * at.Width + x) * 4;
                            for (int k = 0; k < 3; ++k)
                                ASSERT_EQ(pixel[k], image->ColourRow(y)[x * 3 + k]) << "colour is as stored";
                            ASSERT_EQ(pixel[3], Product(a, f)) << x << "," << y;
                        }
                }
            }
}

TEST(MultiplyAlphaRowsTest, ByAConstantAndByRowsTallerThanAPart) {
    std::mt19937 random(11);
    // 1200 x 1000 factor bytes: more than one part of a read.
    const TPixelRect at{0, 0, 1200, 1000};
    const auto image = RandomImage(at.Width, at.Height, true, random);
    const auto factor =
        std::make_shared<TPlane>(at.Width, at.Height, Random(std::size_t{1200} * 1000, random));
    const TMultiplyAlphaRows masked(image, at, factor, {0, 1, 1200, 1000}, 0); // one row down
    const TMultiplyAlphaRows faded(image, 100);
    // All 1000 rows are asked for in one call, so splitting the factor into smaller reads is left
    // to the adapter, and a slip at such a seam would show up in the comparison.
    const std::vector<std::uint8_t> m = Gather(masked, 1000), f = Gather(faded, 1000);
    const std::vector<std::uint8_t> factors = Gather(*factor, 1000);
    for (std::uint32_t y = 0; y < at.Height; ++y)
        for (std::uint32_t x = 0; x < at.Width; ++x) {
            const std::size_t i = std::size_t{y} * at.Width + x;
            const unsigned a = image->AlphaRow(y)[x];
            // The factor lies one row lower, so image row y meets factor row y - 1, which is i -
            // at.Width in the flat array: pixel 1200, the first of row 1, takes factor 0. Row 0
            // has no factor above it and gets the outside value 0; the test for it also keeps the
            // unsigned index from wrapping. The factor's last row falls below the image and is not
            // used.
            ASSERT_EQ(m[i * 4 + 3], Product(a, y == 0 ? 0 : factors[i - at.Width]));
            ASSERT_EQ(f[i * 4 + 3], Product(a, 100));
        }
}

TEST(MaskDensityRowsTest, LiftsEveryValueTowardWhite) {
    std::mt19937 random(3);
    const auto mask = std::make_shared<TPlane>(16, 16, Random(256, random));
    const std::vector<std::uint8_t> stored = Gather(*mask, 16);
    // The ends are exact: density 0 turns every value into 255 and density 255 gives the mask back
    // as stored. In between, 55 at density 64 becomes 255 - 50 = 205.
    for (unsigned density : {0u, 1u, 64u, 128u, 191u, 254u, 255u}) {
        const std::vector<std::uint8_t> got =
            Gather(TMaskDensityRows(mask, static_cast<std::uint8_t>(density)), 3);
        for (std::size_t i = 0; i < stored.size(); ++i)
            ASSERT_EQ(got[i], 255 - Product(255 - stored[i], density)) << density;
    }
}

TEST(AlphaPlaneRowsTest, TheAlphaAsGreyOrOpaque) {
    std::mt19937 random(5);
    const auto rgba = RandomImage(4, 3, true, random), rgb = RandomImage(4, 3, false, random);
    // The result is one byte per pixel, hence the index y * 4 + x below, where 4 is the width and
    // not a channel count.
    const std::vector<std::uint8_t> alpha = Gather(TAlphaPlaneRows(rgba), 2),
                                    opaque = Gather(TAlphaPlaneRows(rgb), 2);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(alpha[y * 4 + x], rgba->AlphaRow(y)[x]);
            EXPECT_EQ(opaque[y * 4 + x], 255);
        }
}

TEST(AlphaDecisionTest, SomeAlphaBelowOpaqueAndAlphaDropped) {
    auto image = std::make_shared<TPNGObject>(3, 700);
    image->AddAlphaPlane(); // opaque throughout
    EXPECT_FALSE(SomeAlphaBelowOpaque(*image));
    // With 254 in the last place, a search that stops a row early or looks only for fully
    // transparent pixels would miss it.
    image->AlphaRow(699)[2] = 254; // the very last pixel, soft
    EXPECT_TRUE(SomeAlphaBelowOpaque(*image));
    image->ColourRow(5)[4] = 9;
    const TOpaqueRows colour(image);
    EXPECT_EQ(colour.Format(), kRgb8);
    const std::vector<std::uint8_t> got = Gather(colour, 64);
    ASSERT_EQ(got.size(), std::size_t{3} * 700 * 3);
    // Byte 4 of row 5 is the second sample of pixel 1. With alpha gone a pixel takes three bytes,
    // so it is found at (5 * 3 + 1) * 3 + 1 = 49; a leftover alpha byte would shift it.
    EXPECT_EQ(got[(5 * 3 + 1) * 3 + 1], 9);
    EXPECT_FALSE(SomeAlphaBelowOpaque(TPNGObject(2, 2))); // no alpha at all
}

} // namespace
} // namespace psdkvx
