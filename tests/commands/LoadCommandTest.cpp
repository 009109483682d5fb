/*
 * Runs LoadDocument on PSD files written to a temporary folder and checks both of its products:
 * the result, with its outcome, refusal, error and repeated layers, and the TDocument it fills.
 * Tests that expect layers or a refusal mostly go through LoadTestDocument, while those that need
 * a stop request, a missing file or cut bytes call LoadDocument themselves. Layer names are
 * cleaned during the load and compared afterwards, so the repeats found are those of the cleaned
 * names. A load that does not succeed must leave no layers in the table, and only a stopped one
 * also leaves the file name alone.
 */
#include "commands/LoadCommand.h"

#include "commands/ErrorText.h"
#include "commands/GridTexts.h"
#include "commands/NameRules.h"
#include "commands/TestFiles.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

class LoadCommandTest : public ::testing::Test {
  protected:
    test::TTempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration. Tests that load several times write over this one file.
    std::string psd = dir / "poster.psd";
};

// A reading stopped on request leaves the document as it was, its file name too.
TEST_F(LoadCommandTest, StoppedReadingChangesNothing) {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 64, 64, 255, 255, 255),
                  TTestLayer::Solid("Ink", 0, 0, 64, 64, 0, 0, 0)};
    test::WriteFileBytes(psd, test::WritePsd(doc));
    auto document = std::make_unique<TDocument>();
    TLoadOptions options;
    // Answers yes from the first time it is asked, so the reading stops without depending on
    // timing or on the size of the file.
    options.Progress.StopRequested = [] { return true; };
    EXPECT_EQ(LoadDocument(*document, psd, options).Outcome, TLoadOutcome::Stopped);
    EXPECT_EQ(document->LayerCount, 0);
    // A refused file or one that cannot be opened does set FileName; a stop must not, or the
    // document would name a file it never took in.
    EXPECT_TRUE(document->FileName.empty());

    // The next load, unwatched, reads the document.
    const TLoadResult loaded = LoadDocument(*document, psd, {});
    EXPECT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
    EXPECT_EQ(document->LayerCount, 2);
    EXPECT_EQ(document->FileName, psd);
}

TEST_F(LoadCommandTest, CleansNamesAndFindsNoRepeat) {
    TTestDocument doc;
    // The space and the colon are what cleaning must replace, each by one underscore. The hidden
    // layer is loaded like the others, and the last argument of "Logo:final" gives it the fourth
    // channel that makes its row "RGBA".
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                  test::Hidden(TTestLayer::Solid("Sketch layer", 1, 2, 3, 4, 0, 0, 0)),
                  TTestLayer::Solid("Logo:final", 12, 30, 5, 6, 1, 2, 3, 0)};
    auto loaded = test::LoadTestDocument(psd, doc);
    EXPECT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded);
    EXPECT_TRUE(loaded.result.RepeatedLayers.empty());
    EXPECT_EQ(loaded.document->FileName, psd);
    ASSERT_EQ(loaded.document->LayerCount, 3);
    // Layers is counted from 1, in the order the file stores the layers.
    EXPECT_EQ(loaded.document->Layers[1].Name, "Paper");
    EXPECT_EQ(loaded.document->Layers[2].Name, "Sketch_layer");
    EXPECT_EQ(loaded.document->Layers[3].Name, "Logo_final");
    EXPECT_EQ(GridRowTexts(loaded.document->Layers[2], loaded.document->Header)[1], "RGB - 3x4");
    EXPECT_EQ(GridRowTexts(loaded.document->Layers[3], loaded.document->Header)[1], "RGBA - 5x6");
}

TEST_F(LoadCommandTest, RepeatedNamesAreFoundAfterCleaning) {
    // The repeated list holds the numbers, from 1, of the later layers only: the first holder of a
    // name is not in it. For "a b", "a/b", "a:b" and "a\b", all cleaned to "a_b", that gives 2, 3
    // and 4.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool onlyLayerInfo;
        std::vector<int> repeated;
        std::string repeats;
    } cases[] = {
        {"letter case", {"Logo", "logo"}, false, {2}, "logo,"},
        {"cleaned names", {"a b", "a/b", "a:b", "a\\b"}, false, {2, 3, 4}, "a_b,a_b,a_b,"},
        {"layer information only", {"Shadow", "Shadow", "Shadow"}, true, {2, 3}, "Shadow,Shadow,"},
    };
    for (const auto& c : cases) {
        TTestDocument doc;
        for (const auto& name : c.names)
            doc.layers.push_back(TTestLayer::Solid(name, 0, 0, 2, 2, 9, 9, 9));
        auto loaded = test::LoadTestDocument(psd, doc, c.onlyLayerInfo);
        EXPECT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded) << c.what;
        EXPECT_EQ(loaded.result.RepeatedLayers, c.repeated) << c.what;
        // Each repeated layer adds its own name and a comma, in its own spelling: "Logo" then
        // "logo" gives "logo,". A name repeated twice is listed twice.
        EXPECT_EQ(DuplicateNamesMessage(DuplicateNames(*loaded.document, loaded.result.RepeatedLayers)),
                  "Egyforma layer nevek! Nem lehet így elmenteni!\r\n" + c.repeats)
            << c.what;
    }
}

TEST_F(LoadCommandTest, OnlyMarkersWithARectangleTakePartInTheRepeatTest) {
    // Photoshop's markers have no rectangle: never repeats, however many share a name.
    TTestDocument doc;
    // The two "Empty" layers are ordinary ones, not markers, and share a name as well; with a 0 x
    // 0 rectangle they are no repeat either.
    doc.layers = {TTestLayer::GroupEnd(),
                  TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1),
                  TTestLayer::GroupFolder("Group"),
                  TTestLayer::GroupEnd(),
                  TTestLayer::GroupFolder("Group"),
                  TTestLayer::Solid("Empty", 0, 0, 0, 0, 0, 0, 0),
                  TTestLayer::Solid("Empty", 0, 0, 0, 0, 0, 0, 0)};
    EXPECT_TRUE(test::LoadTestDocument(psd, doc).result.RepeatedLayers.empty());

    // Other writers give markers a 1 x 1 rectangle with pixels: two closing markers of one
    // (empty) name would both be exported to the same PNG file.
    auto loaded = test::LoadTestDocument(psd, test::FoldersWithPixelsOfOneName());
    // Only the later of the two closing markers is reported, as with ordinary layers.
    EXPECT_EQ(loaded.result.RepeatedLayers, (std::vector<int>{4}));
}

TEST_F(LoadCommandTest, RefusedFileLeavesTheTableEmpty) {
    TTestDocument doc;
    doc.mode = 9; // Lab
    doc.layers = {TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)};
    auto loaded = test::LoadTestDocument(psd, doc);
    EXPECT_EQ(loaded.result.Outcome, TLoadOutcome::Refused);
    EXPECT_EQ(loaded.result.Refusal,
              "not an RGB or greyscale PSD or PSB file of 8 or 16 bits per sample (Lab colour)");
    // The header is handed over even though the file is refused, so a caller can still tell its
    // colour mode. A refusal is an answer, not an error, hence the empty Error below.
    ASSERT_TRUE(loaded.result.Header);
    EXPECT_EQ(loaded.result.Header->ColourMode, kModeLab);
    EXPECT_FALSE(loaded.result.Error);
    EXPECT_EQ(loaded.document->LayerCount, 0);
    // The file name is set although no layer was taken, unlike after a stopped reading.
    EXPECT_EQ(loaded.document->FileName, psd);

    // A PSD header cut short is damaged, with why it is refused for who reports it as such.
    std::vector<std::uint8_t> bytes = test::WritePsd(doc);
    // A PSD header takes 26 bytes, so 10 bytes keep the signature and version but end before the
    // size, depth and colour mode.
    bytes.resize(10);
    test::WriteFileBytes(psd, bytes);
    auto document = std::make_unique<TDocument>();
    const TLoadResult cut = LoadDocument(*document, psd, {});
    // This outcome fills both Refusal and Error: the first has the bare reason, the second the
    // text with the file's name for the window.
    EXPECT_EQ(cut.Outcome, TLoadOutcome::Damaged);
    EXPECT_EQ(cut.Refusal, "too short to be a PSD file");
    EXPECT_EQ(ErrorText(cut.Error, TShownBy::Window),
              psd + ": the file is damaged or truncated (the header is cut short)");
}

TEST_F(LoadCommandTest, FailuresSayWhyAndLeaveTheTableAlone) {
    auto document = std::make_unique<TDocument>();
    const std::string missing = dir / "missing.psd";
    const TLoadResult unopened = LoadDocument(*document, missing, {});
    EXPECT_EQ(unopened.Outcome, TLoadOutcome::CannotOpen);
    EXPECT_EQ(ErrorText(unopened.Error, TShownBy::Window), "Cannot open file " + missing);
    // The name is set before or despite the failed opening, so callers cannot take a filled
    // FileName as proof of a load.
    EXPECT_EQ(document->FileName, missing);

    // A damaged file must never look loaded, let alone be exported half-read.
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("A", 0, 0, 40, 40, 1, 1, 1),
                  TTestLayer::Solid("B", 0, 0, 40, 40, 1, 1, 1)};
    auto bytes = test::WritePsd(doc);
    bytes.resize(bytes.size() - 4000); // into the second layer's channels
    test::WriteFileBytes(psd, bytes);
    const TLoadResult damaged = LoadDocument(*document, psd, {});
    // Damage past the header gives Failed, where a cut header gives Damaged.
    EXPECT_EQ(damaged.Outcome, TLoadOutcome::Failed);
    // Only the file name and the general cause are compared, which leaves the detail after them
    // free to change.
    EXPECT_NE(ErrorText(damaged.Error, TShownBy::Window).find("poster.psd: the file is damaged or truncated"),
              std::string::npos)
        << ErrorText(damaged.Error, TShownBy::Window);
    // The first layer was complete in the file, yet it must not stay in the table: a load gives
    // all layers or none.
    EXPECT_EQ(document->LayerCount, 0);
}

} // namespace
} // namespace psdkvx
