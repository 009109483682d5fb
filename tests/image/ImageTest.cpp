// The layer image's own operations and its drawing into a 32-bit surface.
#include "image/Bitmap32.h"
#include "image/pngimage.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>
#include <vector>

namespace psdkvx {
namespace {

// Checks layer images in two halves, both through the pixel rows they expose. The first half
// builds images directly, changes colour or alpha bytes, and compares the rows after adding or
// dropping the alpha plane, copying, moving, or asking for too large a size. The second half
// spells images and surfaces as letters, draws the image into a rectangle of the surface, and
// compares the result pixel by pixel with a third picture in letters. Both rely on colour being
// three bytes per pixel, with alpha kept in rows of its own, so a colour comparison says nothing
// about alpha.
std::vector<std::uint8_t> ColourBytes(const TPNGObject& image) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        out.insert(out.end(), image.ColourRow(y), image.ColourRow(y) + image.Width() * 3);
    return out;
}

TEST(ImageTest, NewImageIsBlackRgb) {
    const auto image = TPNGObject::NewImage(3, 2);
    // 3 x 2 pixels at three bytes each give the 18 zero bytes.
    EXPECT_EQ(ColourBytes(*image), std::vector<std::uint8_t>(18, 0));
    EXPECT_FALSE(image->IsTransparent());
    EXPECT_EQ(image->AlphaRow(0), nullptr);
    EXPECT_EQ(image->CompressionLevel(), 7);
}

TEST(ImageTest, AlphaPlaneComesAndGoesWithoutTouchingColour) {
    TPNGObject image(3, 2);
    // A row of three pixels has nine bytes, so index 8 in row 1 is the very last colour byte of
    // the image, the one a wrong row length or a short copy would lose first.
    image.ColourRow(1)[8] = 77;
    image.AddAlphaPlane();
    ASSERT_TRUE(image.IsTransparent());
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(image.AlphaRow(y)[x], 255);

    image.AlphaRow(1)[2] = 9;
    image.AddAlphaPlane(); // already RGBA: keeps the values
    EXPECT_EQ(image.AlphaRow(1)[2], 9);

    // Taken while the alpha plane exists, so the later comparisons show that dropping it leaves
    // colour as it was.
    const auto colour = ColourBytes(image);
    image.DropAlphaPlane();
    EXPECT_FALSE(image.IsTransparent());
    EXPECT_EQ(image.AlphaRow(0), nullptr);
    EXPECT_EQ(ColourBytes(image), colour);
    image.DropAlphaPlane(); // already RGB: nothing happens
    EXPECT_EQ(ColourBytes(image), colour);

    image.AddAlphaPlane(); // a fresh plane, not the dropped values
    EXPECT_EQ(image.AlphaRow(1)[2], 255);
}

TEST(ImageTest, CopiesShareNoStorage) {
    TPNGObject original(2, 2);
    original.AddAlphaPlane();
    original.CompressionLevel(9);
    original.ColourRow(0)[0] = 10;
    original.AlphaRow(0)[0] = 20;

    TPNGObject copied(original);
    // Starts at another size and without alpha, so the assignment has to replace dimensions and
    // planes as well as pixel values.
    TPNGObject assigned(1, 1);
    assigned = original;
    // The original changes only after both copies are made; shared storage would show 11 and 21 in
    // them instead of 10 and 20.
    original.ColourRow(0)[0] = 11;
    original.AlphaRow(0)[0] = 21;
    original.DropAlphaPlane();

    for (const TPNGObject* copy : {&copied, &assigned}) {
        EXPECT_EQ(copy->Width(), 2u);
        EXPECT_TRUE(copy->IsTransparent());
        EXPECT_EQ(copy->CompressionLevel(), 9);
        EXPECT_EQ(copy->ColourRow(0)[0], 10);
        EXPECT_EQ(copy->AlphaRow(0)[0], 20);
    }
    // The other direction: a write to one copy must reach neither the original nor the other copy.
    copied.ColourRow(1)[0] = 5;
    EXPECT_EQ(original.ColourRow(1)[0], 0);
    EXPECT_EQ(assigned.ColourRow(1)[0], 0);
}

// Two moves in a row, by constructor and then by assignment, leave two emptied objects. Both are
// used on purpose afterwards: a moved-from image must still answer size and alpha queries and
// accept a draw.
TEST(ImageTest, MovedFromImageHasNoPixels) {
    TPNGObject source(4, 3);
    source.AddAlphaPlane();
    TPNGObject target(std::move(source));
    TPNGObject assigned(1, 1);
    assigned = std::move(target);
    EXPECT_EQ(assigned.Width(), 4u);
    EXPECT_TRUE(assigned.IsTransparent());
    for (const TPNGObject* moved : {&source, &target}) {
        EXPECT_EQ(moved->Width() * moved->Height(), 0u);
        EXPECT_FALSE(moved->IsTransparent());
        TBitmap32 surface(2, 2, RGB32(1, 2, 3));
        moved->Draw(surface, {0, 0, 2, 2}); // draws nothing instead of reading lost storage
        EXPECT_EQ(surface.Pixel(1, 1), RGB32(1, 2, 3));
    }
}

TEST(ImageTest, OversizedImageIsRefusedWithItsSize) {
    // Sizes whose products wrap in narrow arithmetic: 0xFFFFFFFF squared is 1 in 32 bits, and
    // three times that square no longer fits even 64 bits. A size check done after such a wrap
    // would accept the image.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {100000, 100000}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 2}};
    for (auto [w, h] : sizes) {
        try {
            TPNGObject image(w, h);
            ADD_FAILURE() << w << " x " << h << " was accepted";
        } catch (const EImageTooLarge& error) {
            // The message must give the sides as unsigned numbers, for example "4294967295 x 2
            // pixels"; a signed conversion would print -1.
            EXPECT_NE(
                std::string(error.what()).find(std::to_string(w) + " x " + std::to_string(h) + " pixels"),
                std::string::npos)
                << error.what();
        }
    }
    // No pixels at all needs no storage, whatever the other side says.
    TPNGObject empty(0, 0xFFFFFFFFu);
    // Having alpha is a state of its own here: the image counts as transparent although its plane
    // has no bytes.
    empty.AddAlphaPlane();
    EXPECT_TRUE(empty.IsTransparent());
}

// Drawing: surfaces and images are spelled as letters, one string per row.
const std::map<char, std::uint32_t> kColours = {
    {'W', RGB32(255, 255, 255)}, {'A', RGB32(255, 0, 0)},  {'B', RGB32(0, 255, 0)},
    {'C', RGB32(0, 0, 255)},     {'D', RGB32(10, 20, 30)}, {'O', RGB32(200, 100, 0)},
    {'M', RGB32(227, 177, 127)}, {'N', RGB32(72, 79, 87)}, {'K', RGB32(0, 0, 0)},
};

// One row of the drawing table. Rows within a picture have equal length and use only letters from
// kColours, since an unknown letter makes at() throw. The surface needs at least one row, and the
// expected picture has the surface's size.
struct TDrawCase {
    const char* name;
    std::vector<std::string> image; // letters; the image is RGB unless alpha is given
    // One value per pixel, row by row, so a 2 x 2 image needs four. Empty means no alpha plane.
    std::vector<std::uint8_t> alpha;
    std::vector<std::string> surface;
    // Left, top, right, bottom, the last two exclusive: {1, 2, 2, 3} is the single pixel at x 1, y
    // 2. Reversed ends are expected to give the same picture as ordered ones, not a mirrored one.
    TRect rect;
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TDrawCase; failures then show the case name instead of raw bytes.
void PrintTo(const TDrawCase& c, std::ostream* os) {
    *os << c.name;
}

TPNGObject MakeImage(const TDrawCase& c) {
    const auto height = static_cast<std::uint32_t>(c.image.size());
    // With no rows there is no image[0] to measure, so the width becomes 0 as well.
    const auto width = height == 0 ? 0u : static_cast<std::uint32_t>(c.image[0].size());
    TPNGObject image(width, height);
    if (!c.alpha.empty()) image.AddAlphaPlane();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t colour = kColours.at(c.image[y][x]);
            // Splits the packed colour into red, green and blue bytes: O is 0xC86400, which gives
            // 200, 100 and 0.
            image.ColourRow(y)[x * 3] = static_cast<std::uint8_t>(colour >> 16);
            image.ColourRow(y)[x * 3 + 1] = static_cast<std::uint8_t>(colour >> 8);
            image.ColourRow(y)[x * 3 + 2] = static_cast<std::uint8_t>(colour);
            if (!c.alpha.empty()) image.AlphaRow(y)[x] = c.alpha[y * width + x];
        }
    return image;
}

// Builds both the starting and the expected surface, so the two sides of the comparison use the
// same letter table.
TBitmap32 MakeSurface(const std::vector<std::string>& rows) {
    TBitmap32 surface(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            surface.SetPixel(x, y, kColours.at(rows[y][x]));
    return surface;
}

class DrawTest : public ::testing::TestWithParam<TDrawCase> {};

TEST_P(DrawTest, SurfaceShowsExpectedPixels) {
    const auto& c = GetParam();
    TBitmap32 surface = MakeSurface(c.surface);
    // Scaling counts from the rectangle's own edge, even when that lies off the surface. With {-1,
    // -1, 3, 3}, surface column 0 is rectangle column 1 of 4 and shows image column 1 * 2 / 4 = 0;
    // columns 1 and 2 show image column 1, hence "ABB".
    MakeImage(c).Draw(surface, c.rect);
    const TBitmap32 expected = MakeSurface(c.expected);
    // Covers the whole surface, so a stray write outside the rectangle fails too.
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
            EXPECT_EQ(surface.Pixel(x, y), expected.Pixel(x, y)) << "pixel " << x << "," << y;
}

const std::vector<std::string> kWhite4 = {"WWWW", "WWWW", "WWWW", "WWWW"};
// A 2 x 2 image stretched to 4 x 4: target column x shows image column x * 2 / 4, that is 0, 0, 1,
// 1.
const std::vector<std::string> kBlocks = {"AABB", "AABB", "CCDD", "CCDD"};
const std::vector<std::uint8_t> kOpaque4 = {255, 255, 255, 255};

// The blended expectations fit (255 + image * alpha + surface * (255 - alpha)) / 256, rounded
// down. For N's red that is (255 + 255 * 64 + 10 * 191) / 256 = 72, where dividing the plain sum
// by 255 gives 71. The names become test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawTest,
    ::testing::Values(
        TDrawCase{"HalfAlphaBlendsOverWhite", {"O"}, {128}, {"W"}, {0, 0, 1, 1}, {"M"}},
        TDrawCase{"ZeroAlphaKeepsSurface", {"O"}, {0}, {"W"}, {0, 0, 1, 1}, {"W"}},
        TDrawCase{"FullAlphaReplaces", {"O"}, {255}, {"W"}, {0, 0, 1, 1}, {"O"}},
        TDrawCase{"QuarterAlphaOverColour", {"W"}, {64}, {"D"}, {0, 0, 1, 1}, {"N"}},
        TDrawCase{"RgbaUpscaleRepeatsBlocks", {"AB", "CD"}, kOpaque4, kWhite4, {0, 0, 4, 4}, kBlocks},
        TDrawCase{"RgbUpscaleRepeatsBlocks", {"AB", "CD"}, {}, kWhite4, {0, 0, 4, 4}, kBlocks},
        TDrawCase{"OnePixelRectShowsTopLeft",
                  {"AB", "CD"},
                  kOpaque4,
                  kWhite4,
                  {1, 2, 2, 3},
                  {"WWWW", "WWWW", "WAWW", "WWWW"}},
        TDrawCase{"DownscaleDropsColumns", {"ABCD"}, {}, {"WWW"}, {0, 0, 2, 1}, {"ACW"}},
        TDrawCase{"ZeroWidthRectDrawsNothing", {"AB", "CD"}, kOpaque4, kWhite4, {1, 0, 1, 4}, kWhite4},
        TDrawCase{"ZeroHeightRgbRectDrawsNothing", {"AB", "CD"}, {}, kWhite4, {0, 2, 4, 2}, kWhite4},
        TDrawCase{"InvertedRectIsSwapped", {"AB", "CD"}, kOpaque4, kWhite4, {4, 4, 0, 0}, kBlocks},
        TDrawCase{"InvertedRgbRectIsSwapped", {"AB", "CD"}, {}, kWhite4, {4, 0, 0, 4}, kBlocks},
        TDrawCase{"ImageWithoutPixelsDrawsNothing", {}, {}, kWhite4, {0, 0, 4, 4}, kWhite4},
        TDrawCase{"ClippedAtTopLeft",
                  {"AB", "CD"},
                  kOpaque4,
                  {"WWW", "WWW", "WWW"},
                  {-1, -1, 3, 3},
                  {"ABB", "CDD", "CDD"}},
        TDrawCase{"ClippedAtBottomRight",
                  {"AB", "CD"},
                  {},
                  {"WWW", "WWW", "WWW"},
                  {1, 1, 5, 5},
                  {"WWW", "WAA", "WAA"}},
        TDrawCase{"RectOffTheSurface", {"AB", "CD"}, kOpaque4, kWhite4, {4, 0, 8, 4}, kWhite4},
        TDrawCase{
            "OnlyTheRectChanges", {"A"}, {255}, kWhite4, {1, 1, 3, 3}, {"WWWW", "WAAW", "WAAW", "WWWW"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Stands outside the table because MakeImage takes the width from the first row and so cannot
// build an image 3 wide with no rows.
TEST(DrawTest, ImageWithoutRowsDrawsNothing) {
    TBitmap32 surface(2, 2, RGB32(1, 2, 3));
    TPNGObject image(3, 0);
    image.AddAlphaPlane();
    image.Draw(surface, {0, 0, 2, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(surface.Pixel(x, y), RGB32(1, 2, 3));
}

TEST(DrawTest, HugeRectOnSmallSurfaceStaysInside) {
    // The span of the rectangle overflows int arithmetic; only the surface's pixels are written.
    TBitmap32 surface(3, 2, RGB32(1, 2, 3));
    // Left black, and opaque once the plane is added, so the pixels it covers turn from the fill
    // colour to black.
    TPNGObject image(2, 2);
    image.AddAlphaPlane();
    // The lowest int is written as a subtraction because 2147483648 does not fit an int. Each side
    // spans 4294967295, about twice the largest int.
    image.Draw(surface, {-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(surface.Pixel(x, y), RGB32(0, 0, 0));
}

} // namespace
} // namespace psdkvx
