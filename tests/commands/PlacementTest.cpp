// The placement options (extent, scale, padding) checked against a second computation: each
// layer's default PNG, decoded with libpng, placed by PlacementReference.h, must be what the
// PNG of the same layer holds under the options, decoded the same way; the project file must
// name each PNG's exact place and size, and the colour type follow the output's alpha. On a
// table of small layers and on every real fixture.
#include "TestFiles.h"
#include "commands/ExportPlan.h"
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "image/PngWriter.h"
#include "support/PlacementReference.h"
#include "toolkit/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>

using namespace psdkvx;

namespace {

// The PNG of rows, decoded by libpng, as 8-bit RGBA (grey as equal red, green and blue; alpha
// 255 where the PNG has none).
test::TDecoded DecodedRgba(const TPixelRows& rows) {
    // Turns whatever channel layout the PNG has into four bytes per pixel, so that a grey or
    // opaque PNG can be compared byte for byte with the RGBA reference.
    TMemorySink sink;
    WritePng(rows, 1, sink, 2);
    test::TDecoded decoded = test::DecodeWithLibpng(sink.bytes);
    const unsigned channels = decoded.Channels();
    std::vector<std::uint8_t> rgba;
    // Dividing by the channel count first gives the pixel count: 12 samples of an RGB image are 4
    // pixels, so 16 bytes.
    rgba.reserve(decoded.samples.size() / channels * 4);
    for (std::size_t i = 0; i + channels <= decoded.samples.size(); i += channels) {
        const std::uint8_t* p = decoded.samples.data() + i;
        for (unsigned k = 0; k < 3; ++k)
            rgba.push_back(decoded.grey ? p[0] : p[k]);
        // Alpha is the last channel of a pixel, at index 1 for grey with alpha and index 3 for
        // RGBA.
        rgba.push_back(decoded.alpha ? p[channels - 1] : 255);
    }
    // Only the samples are replaced. The grey and alpha fields still describe the PNG as it was
    // stored, so they no longer give the layout of the samples.
    decoded.samples = std::move(rgba);
    return decoded;
}

// The [ImageN] sections of a project file: key to value, in order.
std::vector<std::map<std::string, std::string>> ImageSections(const std::string& text) {
    std::vector<std::map<std::string, std::string>> sections;
    std::istringstream in(text);
    std::string line;
    bool inImage = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line in place, and every value would then
        // differ from the expected text by that one character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // A match at position 0 opens a new image section. Any other header closes the current
            // one, so its keys cannot end up in the last image's map.
            inImage = line.rfind("[Image", 0) == 0;
            if (inImage) sections.emplace_back();
            continue;
        }
        // The first equals sign splits the line, so a value may hold more of them:
        // FileName=a=b.png gives the key FileName and the value a=b.png.
        const std::size_t equals = line.find('=');
        if (inImage && equals != std::string::npos)
            sections.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return sections;
}

// The member order matters: the tables below fill the struct by position and CheckEveryShape
// unpacks it the same way.
struct TShape {
    TExtent extent;
    std::uint32_t padding;
    TScale scale;
};

std::string Describe(const TShape& shape) {
    return std::string(ExtentName(shape.extent)) + ", padding " + std::to_string(shape.padding) + ", scale " +
           ScaleText(shape.scale);
}

// Stored leaves the switch by its break and shares the final return, so the function returns a
// value on every path.
test::TReferenceExtent ReferenceExtent(TExtent extent) {
    switch (extent) {
    case TExtent::Trim:
        return test::TReferenceExtent::Trim;
    case TExtent::Canvas:
        return test::TReferenceExtent::Canvas;
    case TExtent::Stored:
        break;
    }
    return test::TReferenceExtent::Stored;
}

// Every extent with and without padding, unscaled and at 1/2 and 3/4.
const std::vector<TShape> Every = [] {
    // 3 extents, 2 paddings and 3 scales make 18 shapes. Among them is Stored without padding at
    // 1/1, which must give the layers back unchanged.
    std::vector<TShape> shapes;
    for (TExtent extent : {TExtent::Stored, TExtent::Trim, TExtent::Canvas})
        for (std::uint32_t padding : {0u, 2u})
            for (TScale scale : {TScale{1, 1}, TScale{1, 2}, TScale{3, 4}})
                shapes.push_back({extent, padding, scale});
    return shapes;
}();
// For large documents, where the reference is slow (above all under the sanitizers): every
// extent, every scale and the padding, each of them at least once.
const std::vector<TShape> Fewer = {{TExtent::Stored, 2, {1, 2}},
                                   {TExtent::Trim, 0, {3, 4}},
                                   {TExtent::Canvas, 2, {1, 1}},
                                   {TExtent::Trim, 2, {1, 2}}};
// 262144 pixels, as many as one 512 x 512 layer. That exact total still gets every shape, since
// the fixture test asks for more than the limit.
constexpr std::uint64_t kPixelsForEveryShape = 1 << 18;

// Adds up layer areas, not the canvas, because the reference runs once per layer and shape. The
// product is taken in 64 bits: 70000 x 70000 is 4.9 billion, more than 32 bits hold.
std::uint64_t ExportedPixels(const TDocument& document) {
    std::uint64_t pixels = 0;
    for (const TPSDLayerRecord& record : document.Records())
        if (IsExportedLayer(record)) pixels += std::uint64_t{record.Width} * record.Height;
    return pixels;
}

// Every exported layer of the document in each shape, against the reference.
void CheckEveryShape(const TDocument& document, const std::vector<TShape>& shapes) {
    // The plan with default options is the baseline: its PNGs are decoded once, and the expected
    // picture of every shape is computed from them. A failed ASSERT leaves this function only, so
    // the caller goes on with its next pass.
    const TExportPlan stored = PlanExport(document);
    std::vector<test::TRgbaImage> layers;
    std::vector<bool> storedAlpha;
    // One index serves the baseline's Pngs and Rows as well as layers and storedAlpha, so each
    // pass must add exactly one entry to both vectors.
    for (std::size_t i = 0; i < stored.Pngs.size(); ++i) {
        const test::TDecoded decoded = DecodedRgba(*stored.Rows[i]);
        ASSERT_EQ(decoded.error, "");
        const TPixelRect& at = stored.Pngs[i].Placed;
        // The position comes from the plan, but the size and samples come from the decoded file,
        // so the reference starts from what was really written.
        layers.push_back({at.Left, at.Top, decoded.width, decoded.height, decoded.samples});
        storedAlpha.push_back(stored.Pngs[i].Format.Alpha);
    }
    for (const TShape& shape : shapes) {
        {
            {
                const auto [extent, padding, scale] = shape;
                SCOPED_TRACE(Describe(shape));
                // The options take scale before padding, the other way round from TShape.
                const TExportOptions options{extent, scale, padding};
                const TExportPlan plan = PlanExport(document, options, 2);
                // Counts the PNGs of this plan matched so far. It falls behind i by one for each
                // layer left out: if the second of three layers is empty, the third has i = 2 and
                // written = 1.
                std::size_t written = 0;
                for (std::size_t i = 0; i < stored.Pngs.size(); ++i) {
                    const int layer = stored.Pngs[i].Layer;
                    SCOPED_TRACE("layer " + std::to_string(layer));
                    const auto expected =
                        test::PlaceByReference(layers[i], document.Header.Width, document.Header.Height,
                                               ReferenceExtent(extent), scale.P, scale.Q, padding);
                    const TPlannedPng* png = plan.Find(layer);
                    if (!expected) {
                        EXPECT_EQ(png, nullptr) << "a layer left without a visible pixel has a PNG";
                        // A missing PNG alone does not tell why it is missing; the plan must also
                        // report the layer as empty.
                        EXPECT_EQ(plan.ExportOf(document, document.Layers[layer]), TLayerExport::Empty);
                        continue;
                    }
                    // This has to be an ASSERT, since png is dereferenced below.
                    ASSERT_NE(png, nullptr);
                    // Comparing addresses checks that Find returns the very next entry of the
                    // plan, which rules out a wrong order as well as an extra PNG in between.
                    ASSERT_EQ(&plan.Pngs[written], png) << "PNGs in file order, empty layers left out";
                    const TPixelRect rect{expected->left, expected->top,
                                          static_cast<std::uint32_t>(expected->width),
                                          static_cast<std::uint32_t>(expected->height)};
                    EXPECT_EQ(png->Placed, rect);
                    const test::TDecoded decoded = DecodedRgba(*plan.Rows[written]);
                    ASSERT_EQ(decoded.error, "");
                    EXPECT_EQ(decoded.width, rect.Width);
                    EXPECT_EQ(decoded.height, rect.Height);
                    // A plain comparison inside EXPECT_TRUE keeps a failure to one short message
                    // instead of printing the contents of both vectors.
                    EXPECT_TRUE(decoded.samples == expected->rgba) << "samples differ";
                    // Pixels the options changed are RGBA only where some alpha is below 255.
                    const bool changed = rect != stored.Pngs[i].Placed || !scale.IsOne();
                    // The loop reads every fourth byte from index 3, the alpha of each pixel.
                    bool belowOpaque = false;
                    for (std::size_t k = 3; k < expected->rgba.size(); k += 4)
                        belowOpaque = belowOpaque || expected->rgba[k] != 255;
                    // With the same rectangle at scale 1/1 the baseline's alpha setting must stay,
                    // even if all its alpha values are 255. Otherwise the pixels decide: a layer
                    // cut down to its opaque part must lose its alpha channel.
                    EXPECT_EQ(png->Format.Alpha, changed ? belowOpaque : storedAlpha[i]);
                    // The listed name ends in the position after placement, with a minus sign
                    // where needed, as in (-3,-2).png. The part before it is not compared here.
                    const std::string place =
                        "(" + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + ").png";
                    EXPECT_TRUE(png->Listed.ends_with(place)) << png->Listed;
                    ++written;
                }
                // The loop above walks the baseline's layers, so surplus PNGs at the end of the
                // plan would show up only in this count.
                EXPECT_EQ(written, plan.Pngs.size());
                // The project file names each PNG's place and size, and lists no other.
                const auto sections = ImageSections(ProjectFileText(document, plan));
                ASSERT_EQ(sections.size(), plan.Pngs.size());
                for (std::size_t k = 0; k < sections.size(); ++k) {
                    const TPixelRect& at = plan.Pngs[k].Placed;
                    // A copy, because operator[] inserts missing keys and the list is const. A key
                    // absent from the file then reads as an empty string and fails its comparison.
                    auto section = sections[k];
                    EXPECT_EQ(section["FileName"], plan.Pngs[k].Listed);
                    EXPECT_EQ(section["Left"], std::to_string(at.Left));
                    EXPECT_EQ(section["Top"], std::to_string(at.Top));
                    EXPECT_EQ(section["Width"], std::to_string(at.Width));
                    EXPECT_EQ(section["Height"], std::to_string(at.Height));
                    EXPECT_EQ(section["TouchWidth"], std::to_string(at.Width));
                    EXPECT_EQ(section["TouchHeight"], std::to_string(at.Height));
                }
            }
        }
    }
}

// A layer of `width` x `height` whose alpha is alpha(x, y) and colour a pattern of x and y.
test::TTestLayer Patterned(const std::string& name, std::int32_t left, std::int32_t top, std::uint32_t width,
                           std::uint32_t height, std::uint8_t (*alpha)(std::uint32_t, std::uint32_t)) {
    // Solid supplies the geometry and the channels; each sample is then overwritten. A negative
    // channel id means alpha. Colours wrap at 256: channel 2 at x = 3, y = 2 gives 111 + 22 + 180
    // = 313, stored as 57.
    test::TTestLayer layer = test::TTestLayer::Solid(name, left, top, width, height, 0, 0, 0, 255);
    for (test::TTestChannel& channel : layer.channels)
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                channel.samples[y * width + x] =
                    channel.id < 0
                        ? alpha(x, y)
                        : static_cast<std::uint8_t>(x * 37 + y * 11 + static_cast<unsigned>(channel.id) * 90);
    return layer;
}

} // namespace

TEST(Placement, SmallLayersAgainstTheReference) {
    test::TTempDir dir;
    test::TTestDocument doc;
    doc.width = 20;
    doc.height = 16;
    // Each layer brings its own edge case for trimming, clipping or scaling, such as odd sizes at
    // odd positions, which do not divide evenly at 1/2 or 3/4.
    doc.layers = {
        test::TTestLayer::Solid("opaque", 2, 3, 5, 4, 10, 20, 30),
        Patterned("left border", 4, 1, 7, 5,
                  [](std::uint32_t x, std::uint32_t) -> std::uint8_t { return x < 2 ? 0 : 255; }),
        Patterned("nothing", 1, 1, 3, 3, [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 0; }),
        Patterned("off the canvas", 25, 2, 4, 4,
                  [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
                      // The layer starts at x = 25 on a canvas 20 wide, so none of it lies on the
                      // canvas although most of its pixels are visible.
                      return static_cast<std::uint8_t>(x == y ? 0 : 200);
                  }),
        Patterned("negative", -3, -2, 6, 5,
                  [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
                      // Only columns 3 to 5 and rows 2 to 4 of this layer reach the canvas. The
                      // largest alpha is 40 * 5 + 20 = 220, so nothing wraps.
                      return static_cast<std::uint8_t>((x + y) % 3 == 0 ? 0 : 40 * x + 20);
                  }),
        Patterned("one pixel", 9, 9, 1, 1, [](std::uint32_t, std::uint32_t) -> std::uint8_t { return 255; }),
        Patterned("odd soft", 11, 7, 7, 5,
                  [](std::uint32_t x, std::uint32_t y) -> std::uint8_t {
                      // Only the corner pixel is transparent, so the first row and the first
                      // column both still hold visible pixels and must survive trimming. Alpha
                      // peaks at 180 + 28 + 1 = 209.
                      return static_cast<std::uint8_t>(x == 0 && y == 0 ? 0 : 30 * x + 7 * y + 1);
                  }),
        Patterned(
            "inner hole", 3, 8, 5, 5,
            [](std::uint32_t x, std::uint32_t y) -> std::uint8_t { return x == 2 && y == 2 ? 0 : 255; }),
    };
    for (TPixels pixels : {TPixels::OnDemand, TPixels::Decoded}) {
        SCOPED_TRACE(pixels == TPixels::OnDemand ? "rows on demand" : "decoded images");
        const std::string psd = dir / "small.psd";
        test::WriteFileBytes(psd, test::WritePsd(doc));
        // A fresh document for each pass, so nothing loaded in one pixel mode can serve the other.
        TDocument document;
        ASSERT_EQ(LoadDocument(document, psd, {.Pixels = pixels}).Outcome, TLoadOutcome::Loaded);
        CheckEveryShape(document, Every);
    }
}

// One test per fixture, so that they run side by side.
std::vector<std::string> FixtureNames() {
    std::vector<std::string> names;
    const std::filesystem::path folder = PSDKVX_FIXTURES_DIR;
    // This runs while the tests are being registered, where the exception a directory_iterator
    // throws for a missing folder would stop the whole program.
    if (!std::filesystem::is_directory(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".psd") names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting keeps the order of the tests the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

class PlacementFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(PlacementFixture, AgainstTheReference) {
    const std::filesystem::path path = std::filesystem::path(PSDKVX_FIXTURES_DIR) / GetParam();
    TDocument document;
    if (LoadDocument(document, path, {.Pixels = TPixels::OnDemand}).Outcome != TLoadOutcome::Loaded)
        GTEST_SKIP() << "not a document the program reads";
    CheckEveryShape(document, ExportedPixels(document) > kPixelsForEveryShape ? Fewer : Every);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PlacementFixture, ::testing::ValuesIn(FixtureNames()),
                         [](const auto& param) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name once. Fixture names must therefore differ in more than
                             // punctuation: a-b.psd and a_b.psd would both become a_b_psd.
                             std::string name;
                             for (char c : param.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });
// Without fixtures the suite has no tests, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PlacementFixture);

// Makes an empty fixture folder visible as a skipped test, since the suite above then simply has
// nothing to run.
TEST(Placement, TheFixturesAreThere) {
    if (FixtureNames().empty())
        GTEST_SKIP() << "no fixtures at " << PSDKVX_FIXTURES_DIR << "; their tests did not run";
}
