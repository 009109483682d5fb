// Saving 16-bit, greyscale and PSB documents: the PNG's format the plan decides (the document's
// colour model, 8 bits unless a 16-bit document's own depth is asked for, alpha by the decision
// at that depth), the same bytes from the window's images as from the exporter's rows, and the
// optimizer's option of each colour type.
#include "commands/ExportPlan.h"
#include "commands/LoadCommand.h"
#include "commands/SaveCommand.h"
#include "commands/TestFiles.h"
#include "platform/Paths.h"
#include "support/PngDecode.h"

#include <gtest/gtest.h>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

constexpr TColourModel Grey = TColourModel::Grey, RGB = TColourModel::RGB;

// A 16-bit RGB document: a layer whose smallest alpha is 100 (0 once made 8-bit, not at 16
// bits), one whose alpha has a 0, and one without alpha.
TTestDocument Deep(std::uint16_t version = 1) {
    TTestDocument document;
    document.depth = 16;
    document.version = version;
    document.layersInLr16 = true;
    TTestLayer faint = TTestLayer::Solid("faint", 0, 0, 9, 4, 10, 20, 30, 255);
    faint.channels[0].wideSamples.assign(36, 65535);
    faint.channels[0].wideSamples[5] = 100;
    for (std::size_t c = 1; c < 4; ++c)
        for (std::uint16_t i = 0; i < 36; ++i)
            faint.channels[c].wideSamples.push_back(static_cast<std::uint16_t>(i * 1811 + c * 7));
    document.layers = {
        faint, TTestLayer::Solid("clear", 3, 4, 5, 6, 1, 2, 3, 0, test::TChannelCoding::ZipPredicted),
        TTestLayer::Solid("solid", 1, 1, 2, 2, 200, 100, 50, std::nullopt, test::TChannelCoding::PackBits)};
    return document;
}

TTestDocument GreyDocument(std::uint16_t depth) {
    TTestDocument document = test::GreyDocument(depth);
    document.layers = {test::GreyLayer("plain", 0, 0, 6, 3, 90), test::GreyLayer("holes", 2, 2, 4, 4, 30, 0),
                       test::GreyLayer("opaque", 1, 0, 3, 3, 60, 255, test::TChannelCoding::Zip)};
    return document;
}

struct TWays {
    test::TLoadedDocument window;   // decoded images, as the window reads
    test::TLoadedDocument exporter; // rows on demand, as the exporter reads
};

TWays LoadBothWays(const std::string& psd, const TTestDocument& document) {
    test::WriteFileBytes(psd, test::WritePsd(document));
    TWays ways;
    ways.window.result = LoadDocument(*ways.window.document, psd, {});
    ways.exporter.result = LoadDocument(*ways.exporter.document, psd, {.Pixels = TPixels::OnDemand});
    EXPECT_TRUE(ways.window.Saveable());
    EXPECT_TRUE(ways.exporter.Saveable());
    return ways;
}

std::vector<TSampleFormat> Formats(const TExportPlan& plan) {
    std::vector<TSampleFormat> formats;
    for (const TPlannedPng& png : plan.Pngs)
        formats.push_back(png.Format);
    return formats;
}

class WiderExportTest : public ::testing::Test {
  protected:
    // Saves the document as the window and as the exporter read it, each beside its own copy
    // of the PSD, and expects the same files with the same bytes; each PNG decoded by libpng.
    void ExpectSameSaves(const TTestDocument& document, const std::vector<TSampleFormat>& formats) {
        const TWays ways = LoadBothWays(windowDir / "art.psd", document);
        std::filesystem::copy_file(windowDir / "art.psd", exporterDir / "art.psd");
        ways.exporter.document->FileName = exporterDir / "art.psd";
        EXPECT_EQ(Formats(PlanExport(*ways.window.document)), formats);
        EXPECT_EQ(Formats(PlanExport(*ways.exporter.document)), formats);
        EXPECT_EQ(test::SaveOrThrow(*ways.window.document, {}), TSaveOutcome::Saved);
        EXPECT_EQ(test::SaveOrThrow(*ways.exporter.document, {}), TSaveOutcome::Saved);
        const std::vector<std::string> files = test::FolderEntries(windowDir.Path());
        ASSERT_EQ(files, test::FolderEntries(exporterDir.Path()));
        ASSERT_EQ(files.size(), formats.size() + 2); // the PSD and the project file
        for (const std::string& file : files) {
            EXPECT_EQ(test::ReadFileBytes(windowDir / file), test::ReadFileBytes(exporterDir / file)) << file;
            if (!HasExtension(file, ".png")) continue;
            const test::TDecoded png = test::DecodeWithLibpng(test::ReadFileBytes(windowDir / file));
            EXPECT_EQ(png.error, "") << file;
            EXPECT_EQ(png.bitDepth, 8) << file;
        }
    }

    test::TTempDir windowDir, exporterDir;
};

TEST_F(WiderExportTest, SixteenBitDocumentsSaveTheSameBytesFromTheWindowAndTheExporter) {
    for (std::uint16_t version : {std::uint16_t{1}, std::uint16_t{2}}) {
        SCOPED_TRACE(version);
        ExpectSameSaves(Deep(version), {{RGB, true, 8}, {RGB, true, 8}, {RGB, false, 8}});
        for (const test::TTempDir* dir : {&windowDir, &exporterDir})
            for (const std::string& file : test::FolderEntries(dir->Path()))
                std::filesystem::remove(*dir / file);
    }
}

TEST_F(WiderExportTest, GreyscaleLayersAreGreyPngsFromTheWindowAndTheExporter) {
    ExpectSameSaves(GreyDocument(8), {{Grey, false, 8}, {Grey, true, 8}, {Grey, false, 8}});
    const test::TDecoded holes =
        test::DecodeWithLibpng(test::ReadFileBytes(windowDir / "art_holes(2,2).png"));
    EXPECT_TRUE(holes.grey);
    std::vector<std::uint8_t> greyAlpha;
    for (int i = 0; i < 16; ++i)
        greyAlpha.insert(greyAlpha.end(), {30, 0});
    EXPECT_EQ(holes.samples, greyAlpha);
}

TEST_F(WiderExportTest, GreyscaleAtSixteenBits) {
    ExpectSameSaves(GreyDocument(16), {{Grey, false, 8}, {Grey, true, 8}, {Grey, false, 8}});
}

// --png-depth 16 writes a 16-bit document's samples as stored, alpha decided on them; an
// 8-bit document's plan does not change.
TEST_F(WiderExportTest, PngDepthSixteenWritesTheStoredSamples) {
    const TWays deep = LoadBothWays(windowDir / "deep.psd", Deep());
    const TExportPlan plan = PlanExport(*deep.exporter.document, {.PngDepth = 16});
    EXPECT_EQ(Formats(plan),
              (std::vector<TSampleFormat>{{RGB, false, 16}, {RGB, true, 16}, {RGB, false, 16}}));
    EXPECT_EQ(test::SaveOrThrow(*deep.exporter.document, {}), TSaveOutcome::Saved); // the default: 8 bits
    TSaveResult saved = SaveDocument(*deep.exporter.document, plan, {});
    ASSERT_EQ(saved.Outcome, TSaveOutcome::Saved);
    const test::TDecoded faint =
        test::DecodeWithLibpng(test::ReadFileBytes(windowDir / "deep_faint(0,0).png"));
    ASSERT_EQ(faint.error, "");
    EXPECT_EQ(faint.bitDepth, 16);
    EXPECT_FALSE(faint.alpha);
    // Red of the first pixel as stored, big-endian.
    ASSERT_GE(faint.samples.size(), 2u);
    EXPECT_EQ(faint.samples[0] << 8 | faint.samples[1], 7);
    // The window holds 8-bit images: it writes 8 bits whatever is asked.
    EXPECT_EQ(Formats(PlanExport(*deep.window.document, {.PngDepth = 16})),
              Formats(PlanExport(*deep.window.document)));

    TTestDocument flat;
    flat.layers = {TTestLayer::Solid("a", 0, 0, 3, 3, 1, 2, 3, 0)};
    const TWays eight = LoadBothWays(exporterDir / "flat.psd", flat);
    EXPECT_EQ(Formats(PlanExport(*eight.exporter.document, {.PngDepth = 16})),
              Formats(PlanExport(*eight.exporter.document)));
}

TEST(OptimizerArgumentsTest, TheOptionIsThePngsColourType) {
    struct TCase {
        TSampleFormat format;
        const char* option;
    } cases[] = {{{Grey, false, 8}, "/c0"},
                 {{RGB, false, 16}, "/c2"},
                 {{Grey, true, 16}, "/c4"},
                 {{RGB, true, 8}, "/c6"}};
    for (const TCase& c : cases)
        EXPECT_EQ(OptimizerArguments("a b.png", c.format), (std::vector<std::string>{"a b.png", c.option}));
}

} // namespace
} // namespace psdkvx
