// The window on 16-bit, greyscale and PSB documents: they load with their rows and thumbnails,
// the Info column says what was read, and "Save KVX" writes the bytes the exporter writes.
#include "WindowTestSupport.h"
#include "commands/LoadCommand.h"
#include "commands/SaveCommand.h"

#include <map>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// What the exporter writes for the PSD at path (the same load and save it calls), in folder:
// the name and bytes of every file.
std::map<std::string, std::vector<std::uint8_t>> ExporterFiles(const fs::path& path, const fs::path& folder) {
    // The document is exported from a copy in a folder of its own, which must not hold that file
    // yet, as copy_file throws when the target exists. The copy keeps its file name, so it stands
    // in the result under the same key as the document in the window's folder.
    fs::create_directory(folder);
    const fs::path copy = folder / path.filename();
    fs::copy_file(path, copy);
    TDocument document;
    const TLoadResult loaded = LoadDocument(document, copy.string(), {.Pixels = TPixels::OnDemand});
    // ASSERT_* cannot be used in a function that returns a value, so a failed load or save is
    // recorded here and the files found still go back to the caller.
    EXPECT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
    EXPECT_EQ(SaveDocument(document, {}).Outcome, TSaveOutcome::Saved);
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

// One document and what row 1 must show for it. Row 1 is the first entry of the document's layers,
// so info and thumbnail describe that layer alone.
struct TWiderCase {
    const char* what;
    std::function<TTestDocument()> document;
    const char* info; // column 1 of row 1
    QColor thumbnail; // the colour row 1's thumbnail shows
};

TTestDocument Rgb16() {
    TTestDocument document;
    document.depth = 16;
    document.layersInLr16 = true;
    TTestLayer layer = TTestLayer::Solid("Sky", 2, 3, 9, 6, 0, 0, 0, 255);
    // The 9x6 layer needs 54 samples in each channel. 12850 is 50 * 257 and 51400 is 200 * 257, so
    // both come down to 8 bits without a remainder; channel -1, the transparency, is full at
    // 65535.
    for (TTestChannel& channel : layer.channels)
        channel.wideSamples.assign(54, channel.id == -1 ? 65535 : channel.id == 2 ? 51400 : 12850);
    document.layers = {layer, TTestLayer::Solid("Sun", 0, 0, 3, 3, 250, 200, 0, 0)};
    return document;
}

TTestDocument Grey8() {
    TTestDocument document = GreyDocument(8);
    document.layers = {GreyLayer("Paper", 0, 0, 8, 8, 90), GreyLayer("Ink", 1, 1, 4, 4, 20, 128)};
    return document;
}

// Layers are stored from the bottom up, so the group's end marker comes before Dot and its folder
// after it. Back lies outside the group and stays first.
TTestDocument Psb() {
    TTestDocument document;
    document.version = 2;
    document.layers = {
        TTestLayer::Solid("Back", 0, 0, 6, 6, 10, 200, 30, std::nullopt, TChannelCoding::PackBits),
        TTestLayer::GroupEnd(), TTestLayer::Solid("Dot", 1, 1, 2, 2, 5, 5, 5, 0),
        TTestLayer::GroupFolder("Group")};
    return document;
}

TEST_F(MainWindowTest, WiderDocumentsLoadWithThumbnailsAndSaveTheExportersBytes) {
    const TWiderCase cases[] = {
        // 12850 and 51400 are 50 and 200 once made 8-bit.
        {"16-bit RGB", Rgb16, "RGBA16 - 9x6", QColor(50, 50, 200)},
        {"greyscale", Grey8, "Grey - 8x8", QColor(90, 90, 90)},
        {"PSB", Psb, "RGB - 6x6", QColor(10, 200, 30)},
    };
    for (const TWiderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path art = folder / c.what;
        fs::create_directory(art);
        const std::string psd =
            (art / (std::string("art") + (c.document().version == 2 ? ".psb" : ".psd"))).string();
        WriteFileBytes(psd, WritePsd(c.document()));
        // The pointer is taken before the form gets ownership. Load puts the path into
        // dialogs->Files, so it must point at the dialogs of this case's window, not at those of
        // the window being replaced.
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        form = std::make_unique<TForm1>(std::move(scripted));
        form->show();
        Load(psd);
        ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
        EXPECT_EQ(form->StringGrid1->Cells(1, 1).toStdString(), c.info);
        const QImage thumbnail = CellPixels(13, 1);
        // CellPixels returns a null image for an empty cell. Without this check the count below
        // would compare 0 with 0 * 0 and pass.
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(CountColour(thumbnail, c.thumbnail), thumbnail.width() * thumbnail.height());

        form->CheckBox1->setChecked(false);
        form->BitBtn1Click();
        ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
        // Gathered before ExporterFiles makes its folder inside art; only the files directly in
        // art count.
        std::map<std::string, std::vector<std::uint8_t>> saved;
        for (const auto& entry : fs::directory_iterator(art))
            if (entry.is_regular_file())
                saved[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        EXPECT_GE(saved.size(), 4u); // the document, the project file and two PNGs
        EXPECT_EQ(saved, ExporterFiles(psd, art / "exporter"));
    }
}

// The fixtures of each kind, as far as they are at hand.
TEST_F(MainWindowTest, WiderFixturesSaveTheExportersBytes) {
    // Counts the fixtures compared, so that the test is skipped only when none was found.
    int saved = 0;
    for (const char* name : {"rgb16-gimp-layer-info.psd", "gray8-layers.psd", "psb-rgb8-groups-hidden.psb"}) {
        SCOPED_TRACE(name);
        if (!fs::exists(kFixtures / name)) continue;
        const fs::path art = folder / (std::string(name) + ".d");
        fs::create_directory(art);
        // The window saves beside the document it loaded, so it works on a copy and the fixtures
        // folder stays as it was.
        fs::copy_file(kFixtures / name, art / name);
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        form = std::make_unique<TForm1>(std::move(scripted));
        form->show();
        Load((art / name).string());
        ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
        form->CheckBox1->setChecked(false);
        form->BitBtn1Click();
        ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& entry : fs::directory_iterator(art))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
        EXPECT_GE(files.size(), 3u);
        EXPECT_EQ(files, ExporterFiles(art / name, art / "exporter"));
        ++saved;
    }
    if (saved == 0) GTEST_SKIP() << "PSD fixtures not found in " << kFixtures;
}

} // namespace
} // namespace psdkvx
