// psdkvx-export --as-shown, run as a program: every PNG decoded with libpng holds the colour
// samples of the PNG the plain export writes and the alpha the rule gives, worked out by the
// tests' own reader of the document (support/ShownAlphaReader.h); the project file's Alpha=,
// the report's reasons and warnings and the summary's clause; a mask that cannot be read.
#include "ExporterRun.h"
#include "commands/TestFiles.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"
#include "support/ShownAlphaReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace psdkvx {
namespace {

using nlohmann::json;
using test::Contains;
using test::Export;
using test::TTestDocument;
using test::TTestLayer;
using test::TTestMask;
using TBytes = std::vector<std::uint8_t>;

// Runs the exporter twice on each document, once plain and once with --as-shown, and holds the two
// results against each other. A TRun does one such run and keeps its folder, exit status and
// parsed report, from which the tests later look up PNGs and project files. ExpectShownPngs then
// goes through the shown run's layers, taking the colour to expect from the plain run and the
// alpha from the model read out of the PSD itself. Two tests write their own small documents, one
// with a readable mask and one with a broken one; the last walks a folder of fixtures.
const test::TEnvironment kUtf8Locale = {{"LC_ALL", "C.UTF-8"}};

// Samples that start at start, grow by step and wrap at 256, so a large step counts down: Ramp(25,
// 255, 246) gives 255, 245, 235 and so on to 15, as adding 246 modulo 256 takes 10 away. Ramp(36,
// 0, 8) climbs to 248 at index 31 and begins again at 0.
TBytes Ramp(std::size_t n, unsigned start, unsigned step) {
    TBytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((start + step * i) % 256);
    return bytes;
}

// One export of a copy of the document in a folder of its own: its report and its PNGs.
struct TRun {
    test::TTempDir dir;
    test::RunResult result;
    json report;

    TRun(const std::string& psd, const std::vector<std::string>& options) {
        // The copy keeps the document's file name because the exported names are built from it:
        // shown.psd gives shown.KVX and shown_soft(0,0).png.
        const std::string copy = dir / std::filesystem::path(psd).filename().string();
        std::filesystem::copy_file(psd, copy);
        std::vector<std::string> arguments = {"--yes", "--report", dir / "report.json"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(copy);
        result = Export(arguments, kUtf8Locale);
        // Parsed whatever the exit status was, and json::parse throws on text that is not JSON. A
        // run that fails must therefore still leave a report, which the broken mask's test relies
        // on.
        report = json::parse(test::ReadText(dir / "report.json"));
    }
    // A run exports a single document, hence entry 0. On a const json, operator[] does not add a
    // missing key, so the report has to hold both keys before this is called.
    const json& Layers() const { return report["documents"][0]["layers"]; }
    test::TDecoded Png(const std::string& file) const {
        return test::DecodeWithLibpng(test::ReadFileBytes(dir / file));
    }
};

// Every PNG of the shown export against the plain export's and the reader's alpha; differ
// counts the PNGs that differ from the plain export's.
void ExpectShownPngs(const std::string& psd, const TRun& plain, const TRun& shown, int& differ) {
    // Read from the document by the tests' own reader, so the expected alpha does not come from
    // the exporter being tested.
    const test::TModelDocument model = test::ReadModelDocument(test::ReadFileBytes(psd));
    for (const json& layer : shown.Layers()) {
        const int r = layer["index"];
        SCOPED_TRACE("layer " + std::to_string(r));
        // Skipped layers, such as group markers and members of a hidden group, have no PNG to
        // compare.
        if (!layer.contains("exported")) continue;
        const std::string file = layer["exported"]["file"];
        // The plain run must have written the same file name. An ASSERT that fails here leaves
        // this function alone; the calling test goes on.
        const test::TDecoded now = shown.Png(file), was = plain.Png(file);
        ASSERT_EQ(now.error, "");
        ASSERT_EQ(was.error, "");
        ASSERT_EQ(now.width, was.width);
        ASSERT_EQ(now.height, was.height);
        const std::vector<std::uint8_t> alpha = test::ModelShownAlpha(model, r);
        bool below = false;
        for (std::uint8_t a : alpha)
            below = below || a < 255;
        // An alpha channel is expected exactly when some sample is below 255; a fully opaque layer
        // must come out as plain RGB.
        ASSERT_EQ(now.alpha, below);
        EXPECT_EQ(layer["exported"]["colour_type"], below ? "RGBA" : "RGB");
        const std::size_t nowChannels = now.alpha ? 4 : 3, wasChannels = was.alpha ? 4 : 3;
        // Checked before the loop, which indexes both PNGs by the alpha's length. The width is
        // widened first so that the product is worked out in size_t.
        ASSERT_EQ(alpha.size(), std::size_t{now.width} * now.height);
        // False from the start when just one of the PNGs has alpha. That also guards the loop: the
        // && below stops before reading a fourth channel the plain PNG does not have.
        bool same = now.alpha == was.alpha;
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(now.samples[i * nowChannels + k], was.samples[i * wasChannels + k])
                    << "colour " << i;
            if (now.alpha) {
                ASSERT_EQ(now.samples[i * 4 + 3], alpha[i]) << "alpha " << i;
                same = same && was.samples[i * 4 + 3] == alpha[i];
            }
        }
        if (!same) ++differ;
    }
}

// The text from start up to the next CR, or an empty string when start is not found. Without a CR
// the length runs past the end and substr cuts it there, so the rest of the text is returned.
std::string Line(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\r', at) - at);
}

TEST(AsShownCliTest, ShownAlphaBesideTheStoredColourAndWhatTheReportSays) {
    test::TTempDir dir;
    TTestDocument doc;
    TTestLayer base = TTestLayer::Solid("base", 2, 2, 6, 6, 50, 60, 70, 0);
    base.channels[0].samples = Ramp(36, 0, 8); // soft, one pixel transparent
    base.opacity = 128;
    // The 25 samples cover 5 by 5 pixels from the corner, while the layer's 36 cover 6 by 6 from
    // (2,2), so the mask reaches just part of the layer.
    const TTestMask mask{0, 0, 5, 5, 255, 0};
    base.channels.push_back(test::MaskChannel(-2, mask, Ramp(25, 255, 246)));
    base.maskData = test::MaskData(mask);
    TTestLayer clipped = TTestLayer::Solid("clipped", 0, 0, 10, 10, 200, 100, 0);
    clipped.clipping = 1;
    TTestLayer soft = TTestLayer::Solid("soft", 0, 0, 4, 4, 1, 2, 3, 200);
    soft.blocks.push_back(test::FillOpacityBlock(128));
    TTestLayer folder = TTestLayer::GroupFolder("Faded");
    folder.opacity = 51;
    TTestLayer hiddenFolder = TTestLayer::GroupFolder("Hidden group", 24 | 2);
    // Bottom to top, so a group's end marker comes before its members and its folder after them.
    // The report's indices follow this order: 3 is "in faded", 6 is "out of sight" and 8 is
    // "soft".
    doc.layers = {base,
                  clipped,
                  TTestLayer::GroupEnd(),
                  TTestLayer::Solid("in faded", 1, 1, 3, 3, 9, 9, 9),
                  folder,
                  TTestLayer::GroupEnd(),
                  TTestLayer::Solid("out of sight", 0, 0, 3, 3, 9, 9, 9),
                  hiddenFolder,
                  soft};
    const std::string psd = dir / "shown.psd";
    test::WriteFileBytes(psd, test::WritePsd(doc));

    const TRun plain(psd, {}), shown(psd, {"--as-shown"});
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    ASSERT_EQ(shown.result.status, 0) << shown.result.err;
    int differ = 0;
    ExpectShownPngs(psd, plain, shown, differ);
    // "in faded" is not among them: its group's opacity goes into Alpha= and leaves the pixels as
    // they were.
    EXPECT_EQ(differ, 3); // base, clipped, soft
    EXPECT_EQ(shown.report["version"], 3);

    const json& layers = shown.Layers();
    EXPECT_EQ(layers[6]["skipped"]["reason"], "hidden-group");
    EXPECT_EQ(plain.Layers()[6]["exported"]["colour_type"], "RGB");
    EXPECT_EQ(plain.Layers()[6]["warnings"], json::array({"hidden-group"}));
    EXPECT_EQ(plain.Layers()[0]["warnings"], json::array({"mask"}));
    EXPECT_EQ(plain.Layers()[1]["warnings"], json::array({"clipping"}));
    EXPECT_EQ(plain.Layers()[8]["warnings"], json::array({"fill-opacity"}));
    for (const json& layer : layers)
        EXPECT_EQ(layer["warnings"], json::array()) << layer["name"];

    // Alpha=: the clipped layer takes its base's opacity, the group's member the group's.
    const std::string kvx = test::ReadText(shown.dir / "shown.KVX");
    const std::string plainKvx = test::ReadText(plain.dir / "shown.KVX");
    const auto alphaOf = [](const std::string& text, const std::string& file) {
        // Searches on from the file's own FileName= line, so the first Alpha= after it is taken;
        // this needs Alpha= to follow FileName= within an entry.
        const std::size_t at = text.find("FileName=" + file);
        return at == std::string::npos ? std::string() : Line(text.substr(at), "Alpha=");
    };
    EXPECT_EQ(alphaOf(kvx, "shown_clipped(0,0).png"), "Alpha=128");
    EXPECT_EQ(alphaOf(kvx, "shown_in_faded(1,1).png"), "Alpha=51");
    EXPECT_EQ(alphaOf(plainKvx, "shown_in_faded(1,1).png"), "Alpha=255");
    EXPECT_EQ(alphaOf(kvx, "shown_soft(0,0).png"), "Alpha=255") << "fill opacity is in the pixels";
    EXPECT_FALSE(Contains(kvx, "out_of_sight"));
    EXPECT_TRUE(Contains(plainKvx, "out_of_sight"));

    // The summary: the reason, and the clause only where some layer shows differently.
    EXPECT_TRUE(Contains(shown.result.out, "skipped 5 layers (1 in a hidden group, 4 group markers)"))
        << shown.result.out;
    EXPECT_FALSE(Contains(shown.result.out, "show differently")) << shown.result.out;
    EXPECT_TRUE(Contains(plain.result.out, "; 4 layers show differently in the document (see --report)"))
        << plain.result.out;
}

TEST(AsShownCliTest, AMaskThatCannotBeReadFailsTheShownExportAlone) {
    test::TTempDir dir;
    TTestDocument doc;
    TTestLayer layer = TTestLayer::Solid("masked", 0, 0, 3, 3, 1, 2, 3);
    const TTestMask mask{0, 0, 3, 3, 0, 0};
    test::TTestChannel channel = test::MaskChannel(-2, mask, {});
    // The first two bytes are the compression code, high byte first, so 0, 7 reads as 7.
    channel.storedBytes = TBytes{0, 7}; // unknown compression code
    layer.channels.push_back(channel);
    layer.maskData = test::MaskData(mask);
    doc.layers = {layer};
    const std::string psd = dir / "broken.psd";
    test::WriteFileBytes(psd, test::WritePsd(doc));

    const TRun plain(psd, {}), shown(psd, {"--as-shown"});
    // The plain export succeeds because it leaves the mask out of the pixels; applying the mask is
    // what makes the shown one read the bad channel.
    EXPECT_EQ(plain.result.status, 0) << plain.result.err;
    EXPECT_EQ(shown.result.status, 1);
    EXPECT_TRUE(Contains(shown.result.err,
                         "broken.psd: the file is damaged or truncated (layer 1, channel -2: "
                         "unknown compression code 7)"))
        << shown.result.err;
    EXPECT_EQ(shown.report["documents"][0]["outcome"], "failed");
    // A failed document leaves no PNG and no project file behind, just the copy put there by TRun
    // and the report.
    EXPECT_EQ(test::FolderEntries(shown.dir.Path()), (std::vector<std::string>{"broken.psd", "report.json"}));
}

TEST(AsShownCliFixtures, EveryPngIsThePlainOnesWithTheShownAlpha) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;
    int documents = 0, differ = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename();
        // rfind with position 0 can match at the start alone, which makes it a prefix test.
        if (entry.path().extension() != ".psd" || name.rfind("rgb8-", 0) != 0) continue;
        const TRun plain(entry.path().string(), {});
        if (plain.result.status != 0) continue; // refused, damaged, or names repeat
        SCOPED_TRACE(name);
        const TRun shown(entry.path().string(), {"--as-shown"});
        ASSERT_EQ(shown.result.status, 0) << shown.result.err;
        // differ is added to across all documents, not reset for each.
        ExpectShownPngs(entry.path().string(), plain, shown, differ);
        ++documents;
    }
    // Without these lower bounds the test would pass even if every fixture had been passed over or
    // no PNG had changed.
    EXPECT_GT(documents, 5);
    EXPECT_GT(differ, 5);
    std::cerr << documents << " fixtures exported as shown, " << differ
              << " PNGs differ from the plain export's\n";
}

} // namespace
} // namespace psdkvx
