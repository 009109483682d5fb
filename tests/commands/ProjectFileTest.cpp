/*
 * Checks how a loaded document is turned into PNG names, a list of exported layers and the text of
 * a project file. The first tests call the naming and layer-export functions on hand-made records.
 * The fixture's tests go the whole way: they write a small PSD to a temporary folder, load it, and
 * compare the resulting plan, text or file with what is expected. Head and Sections build most of
 * the expected texts, and one test spells the whole text out instead. The last test writes real
 * files and makes the writing fail in two ways.
 */
#include "commands/ProjectFile.h"

#include "commands/TestFiles.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

TEST(ProjectFileNames, BaseNamesAndLayerFileNames) {
    // The base name is the text without its last four characters, whatever they are: "noextension"
    // has 11, so 7 remain, "noexten". Text of four characters or fewer gives an empty name, so the
    // cut must not count below zero.
    struct Case {
        std::string text, base;
    } cases[] = {
        {"poster.psd", "poster"},
        {"/art/poster.psd", "/art/poster"},
        {"a.PSD", "a"},
        {"noextension", "noexten"},
        {"abcd", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PngBaseName(c.text), c.base) << c.text;

    EXPECT_EQ(ProjectFileName("/art/a.psd"), "/art/a.KVX");
    TPSDLayerRecord record;
    record.Name = "Logo";
    record.Left = -5;
    record.Top = 7;
    // The position in the name is left, then top, with the minus sign kept. Two layers with the
    // same name at different positions therefore get different files.
    EXPECT_EQ(LayerFileName("poster", record), "poster_Logo(-5,7).png");
    record.Left = 12;
    record.Top = 30;
    EXPECT_EQ(LayerFileName("/art/poster", record), "/art/poster_Logo(12,30).png");
    // Characters no Windows file name takes are "_" in the PNG's name on every system.
    record.Name = "?"
                  "?<a>";
    EXPECT_EQ(LayerFileName("poster", record), "poster____a_(12,30).png");
}

// The lines every project file starts with.
std::string Head(const std::vector<std::string>& files, const std::vector<std::string>& groups) {
    std::string text =
        "[Project]\r\nResolution=1\r\nBackgroundColor=FFFFFF\r\nSelectColor=AAAAAA\r\nLock=0\r\n[Files]\r\n";
    // Numbers in the file start at 1, so files[0] is written as Name1. With no files or no groups
    // the heading still stands, followed by no Name line.
    for (std::size_t k = 0; k < files.size(); ++k)
        text += "Name" + std::to_string(k + 1) + "=" + files[k] + "\r\n";
    text += "[Groups]\r\n";
    for (std::size_t g = 0; g < groups.size(); ++g)
        text += "Name" + std::to_string(g + 1) + "=" + groups[g] + "\r\n";
    return text + "-------\r\n";
}

// What differs between one [Image] section and the next. The fields are filled by position, and
// top comes before left, the reverse of the PNG's name: a layer at left 1, top 2 is listed as 2, 1
// here but named "(1,2)".
struct Section {
    std::string name, file;
    int top, left, width, height, alpha, group;
};

std::string Sections(const std::vector<Section>& sections) {
    std::string text;
    // Counts the sections of this call only, so all of a file's sections must be passed together;
    // a second call would start again at [Image1].
    int m = 0;
    for (const auto& s : sections) {
        // Width and height are each written twice, as the image's size and as its touch area,
        // which starts at 0,0 and covers the whole image.
        const std::string w = std::to_string(s.width), h = std::to_string(s.height);
        text += "[Image" + std::to_string(++m) + "]\r\nName=" + s.name + "\r\nFileName=" + s.file +
                "\r\nTop=" + std::to_string(s.top) + "\r\nLeft=" + std::to_string(s.left) + "\r\nWidth=" + w +
                "\r\nHeight=" + h + "\r\nAlpha=" + std::to_string(s.alpha) +
                "\r\nAngle=0\r\nOrigoX=0\r\nOrigoY=0\r\nTouchTop=0\r\nTouchLeft=0\r\nTouchWidth=" + w +
                "\r\nTouchHeight=" + h +
                "\r\nParent=\r\nVisible=1\r\nPlayAnim=1\r\nGroup=" + std::to_string(s.group) +
                "\r\nItemColor=FFFFFF\r\n";
    }
    return text;
}

TEST(LayerExport, ExportedOrTheReasonWhyNot) {
    // The rows fix which reason wins when several apply. A group marker without size is
    // GroupMarker even when hidden. Otherwise hidden comes before missing pixels: 5 by 0 and
    // hidden gives Hidden, while 0 by 5 and visible gives NoPixels. A group marker that has pixels
    // is treated as an ordinary image.
    struct Case {
        const char* what;
        std::uint32_t width, height;
        bool hidden, pixels;
        std::int32_t section;
        TLayerExport expected;
    } cases[] = {
        {"visible image", 2, 2, false, true, kSectionNone, TLayerExport::Exported},
        {"hidden image", 2, 2, true, true, kSectionNone, TLayerExport::Hidden},
        {"empty group folder", 0, 0, false, true, kSectionOpenFolder, TLayerExport::GroupMarker},
        {"hidden empty closed folder", 0, 0, true, true, kSectionClosedFolder, TLayerExport::GroupMarker},
        {"closing marker without layer info", 0, 0, false, false, kSectionDivider, TLayerExport::GroupMarker},
        {"group marker with pixels", 3, 1, false, true, kSectionOpenFolder, TLayerExport::Exported},
        {"hidden group marker with pixels", 3, 1, true, true, kSectionDivider, TLayerExport::Hidden},
        {"no columns", 0, 5, false, true, kSectionNone, TLayerExport::NoPixels},
        {"no rows, hidden", 5, 0, true, true, kSectionNone, TLayerExport::Hidden},
        {"only layer information", 2, 2, false, false, kSectionNone, TLayerExport::OnlyLayerInfo},
        {"only layer information, hidden", 2, 2, true, false, kSectionNone, TLayerExport::Hidden},
    };
    for (const auto& c : cases) {
        TPSDLayerRecord record;
        record.Width = c.width;
        record.Height = c.height;
        record.Flags = c.hidden ? kFlagHidden : 0;
        record.SectionType = c.section;
        // Without this the record keeps its size but has no image, which is what tells
        // OnlyLayerInfo from Exported in the two visible 2 by 2 rows.
        if (c.pixels) record.Image = TPNGObject::NewImage(c.width, c.height);
        EXPECT_EQ(LayerExport(record), c.expected) << c.what;
        // The yes-or-no function must agree with the detailed one, or callers using different ones
        // would disagree on which layers have a PNG.
        EXPECT_EQ(IsExportedLayer(record), c.expected == TLayerExport::Exported) << c.what;
    }
}

// GoogleTest makes a new fixture for each test, so no test finds files another one left in its
// folder.
class ProjectFileTest : public ::testing::Test {
  protected:
    // Saves the layers as poster.psd, loads them again and returns the project file's text, which
    // is why the expected names start with "poster_". The check is EXPECT_TRUE because the ASSERT
    // macros return without a value and cannot be used in a function that returns a string.
    std::string Text(const std::vector<TTestLayer>& layers, bool onlyLayerInfo = false) {
        TTestDocument doc;
        doc.layers = layers;
        auto loaded = test::LoadTestDocument(dir / "poster.psd", doc, onlyLayerInfo);
        EXPECT_TRUE(loaded.Saveable());
        return ProjectFileText(*loaded.document);
    }
    // A layer 3 wide and 4 high. The default position, left 1 and top 2, gives the "(1,2)" in the
    // file names and the "2, 1, 3, 4" in the expected sections.
    static TTestLayer Layer(const std::string& name, int left = 1, int top = 2) {
        return TTestLayer::Solid(name, left, top, 3, 4, 10, 20, 30);
    }

    test::TTempDir dir;
};

// The plan is what every reader of a save goes by: the exported layers alone, each with its
// rectangle, listed name, path beside the PSD and rows, and the project file lists exactly it.
TEST_F(ProjectFileTest, ThePlanListsEachExportedLayerOnce) {
    TTestDocument doc;
    // Layer numbers start at 1 and count hidden layers too, so the exported ones are 1 and 3, not
    // 1 and 2.
    doc.layers = {Layer("sky", 1, 2), test::Hidden(Layer("gone")), Layer("a?b", -3, 5)};
    auto loaded = test::LoadTestDocument(dir / "poster.psd", doc);
    ASSERT_TRUE(loaded.Saveable());
    const TExportPlan plan = PlanExport(*loaded.document);
    ASSERT_EQ(plan.Base, std::optional<std::string>("poster"));
    // Has to stop the test on failure, because the loop below uses the same index for Pngs,
    // expected and Rows.
    ASSERT_EQ(plan.Pngs.size(), 2u);
    struct Expected {
        int layer;
        std::int32_t left, top;
        std::string listed;
    } expected[] = {{1, 1, 2, "poster_sky(1,2).png"}, {3, -3, 5, "poster_a_b(-3,5).png"}};
    for (std::size_t i = 0; i < plan.Pngs.size(); ++i) {
        const TPlannedPng& png = plan.Pngs[i];
        const Expected& e = expected[i];
        EXPECT_EQ(png.Layer, e.layer);
        EXPECT_EQ(png.Placed, (TPixelRect{e.left, e.top, 3, 4}));
        EXPECT_EQ(png.Listed, e.listed);
        EXPECT_EQ(png.Path, std::optional<std::string>(dir / e.listed));
        EXPECT_EQ(png.FileName(), e.listed);
        // Compares addresses, not contents: the plan refers to the layer's own pixels instead of
        // holding a copy.
        EXPECT_EQ(plan.Rows[i].get(), loaded.document->Layers[e.layer].Pixels());
        EXPECT_EQ(png.Format, loaded.document->Layers[e.layer].Pixels()->Format());
        EXPECT_EQ(plan.Find(e.layer), &png);
    }
    EXPECT_EQ(plan.Find(2), nullptr) << "a hidden layer is not planned";
    // One past the last of the three layers: an unknown number gives null, just as a hidden layer
    // does.
    EXPECT_EQ(plan.Find(4), nullptr);
    EXPECT_EQ(ProjectFileText(*loaded.document, plan), ProjectFileText(*loaded.document));
    EXPECT_NE(ProjectFileText(*loaded.document).find("FileName=poster_a_b(-3,5).png\r\n"), std::string::npos);
}

TEST_F(ProjectFileTest, WholeFileForAGroupedDocument) {
    auto buttons = TTestLayer::GroupFolder("Buttons", 16);
    // Written out without Head and Sections, so a mistake shared by those helpers and the other
    // tests would still show here.
    const std::string expected =
        "[Project]\r\nResolution=1\r\nBackgroundColor=FFFFFF\r\nSelectColor=AAAAAA\r\nLock=0\r\n"
        "[Files]\r\nName1=poster_A(1,2).png\r\nName2=poster_B(-5,7).png\r\nName3=poster_C(1,2).png\r\n"
        "[Groups]\r\nName1=Buttons\r\n"
        "-------\r\n"
        "[Image1]\r\nName=A\r\nFileName=poster_A(1,2).png\r\nTop=2\r\nLeft=1\r\nWidth=3\r\nHeight=4\r\nAlpha="
        "255\r\n"
        "Angle=0\r\nOrigoX=0\r\nOrigoY=0\r\nTouchTop=0\r\nTouchLeft=0\r\nTouchWidth=3\r\nTouchHeight=4\r\n"
        "Parent=\r\nVisible=1\r\nPlayAnim=1\r\nGroup=1\r\nItemColor=FFFFFF\r\n"
        "[Image2]\r\nName=B\r\nFileName=poster_B(-5,7).png\r\nTop=7\r\nLeft=-5\r\nWidth=3\r\nHeight="
        "4\r\nAlpha=128\r\n"
        "Angle=0\r\nOrigoX=0\r\nOrigoY=0\r\nTouchTop=0\r\nTouchLeft=0\r\nTouchWidth=3\r\nTouchHeight=4\r\n"
        "Parent=\r\nVisible=1\r\nPlayAnim=1\r\nGroup=1\r\nItemColor=FFFFFF\r\n"
        "[Image3]\r\nName=C\r\nFileName=poster_C(1,2).png\r\nTop=2\r\nLeft=1\r\nWidth=3\r\nHeight=4\r\nAlpha="
        "255\r\n"
        "Angle=0\r\nOrigoX=0\r\nOrigoY=0\r\nTouchTop=0\r\nTouchLeft=0\r\nTouchWidth=3\r\nTouchHeight=4\r\n"
        "Parent=\r\nVisible=1\r\nPlayAnim=1\r\nGroup=0\r\nItemColor=FFFFFF\r\n";
    // Differs from the other layers in position and opacity, so swapped Top and Left, a lost minus
    // sign or a fixed Alpha would change the text.
    auto b = Layer("B", -5, 7);
    b.opacity = 128;
    EXPECT_EQ(Text({TTestLayer::GroupEnd("Layer group end", 24), Layer("A"), b, buttons, Layer("C")}),
              expected);
}

// A closing marker with pixels named as Photoshop names them: its PNG's name has "_" where
// Windows refuses "<" and ">", its Name= line the name as cleaned, the group names likewise.
TEST_F(ProjectFileTest, FileNamesHoldNoCharacterWindowsRefuses) {
    // The cleaned name <_Layer_group> becomes __Layer_group_ once its angle brackets are replaced,
    // and the separator after "poster" adds the third underscore.
    const std::string file = "poster___Layer_group_(0,0).png", marker = "poster_Who__(1,2).png";
    auto marked = TTestLayer::GroupFolder("Who?*");
    // The folder has no pixels, so it adds a [Groups] name but no section. The closing marker has
    // one pixel, so it gets a 1 by 1 section, already with the group number it opens.
    EXPECT_EQ(Text({TTestLayer::GroupEnd().WithOnePixel(9), Layer("Who?*"), marked}),
              Head({file, marker}, {"Who?*"}) + Sections({{"<_Layer_group>", file, 0, 0, 1, 1, 255, 1},
                                                          {"Who?*", marker, 2, 1, 3, 4, 255, 1}}));
}

TEST_F(ProjectFileTest, GroupNamesAndNumbers) {
    // A visible marker with pixels is exported with the number it has just opened.
    auto exportedMarker = Layer("Layer");
    // Takes over the closing marker's blocks but keeps its own name and its 3 by 4 pixels, so only
    // the blocks can make it count as a marker.
    exportedMarker.blocks = TTestLayer::GroupEnd().blocks;
    const std::string a = "poster_A(1,2).png", b = "poster_B(1,2).png", c = "poster_C(1,2).png",
                      d = "poster_D(1,2).png", layer = "poster_Layer(1,2).png";
    // Layers are listed from the bottom up, so a group's closing marker comes before its members
    // and its folder after them. A closing marker takes the next number for the layers that
    // follow; a folder adds its name and sets the number back to 0. The nested case runs: marker
    // 1, A gets 1, marker 2, B gets 2, Inner resets, C gets 0, Outer resets, D gets 0. Hidden
    // folders still do both.
    struct Case {
        const char* what;
        std::vector<TTestLayer> layers;
        std::string expected;
    } cases[] = {
        {"Layer opens, lower-case layer names",
         {TTestLayer::GroupEnd("Layer 1"), Layer("A"), TTestLayer::GroupFolder("layer 1"), Layer("B")},
         Head({a, b}, {"layer_1"}) + Sections({{"A", a, 2, 1, 3, 4, 255, 1}, {"B", b, 2, 1, 3, 4, 255, 0}})},
        {"two groups in a row count up",
         {TTestLayer::GroupEnd(), Layer("A"), TTestLayer::GroupFolder("Top"), TTestLayer::GroupEnd(),
          Layer("B"), TTestLayer::GroupFolder("Bottom"), Layer("C")},
         Head({a, b, c}, {"Top", "Bottom"}) +
             Sections(
                 {{"A", a, 2, 1, 3, 4, 255, 1}, {"B", b, 2, 1, 3, 4, 255, 2}, {"C", c, 2, 1, 3, 4, 255, 0}})},
        {"nested: members after the inner group get 0",
         {TTestLayer::GroupEnd(), Layer("A"), TTestLayer::GroupEnd(), Layer("B"),
          TTestLayer::GroupFolder("Inner"), Layer("C"), TTestLayer::GroupFolder("Outer"), Layer("D")},
         Head({a, b, c, d}, {"Inner", "Outer"}) + Sections({{"A", a, 2, 1, 3, 4, 255, 1},
                                                            {"B", b, 2, 1, 3, 4, 255, 2},
                                                            {"C", c, 2, 1, 3, 4, 255, 0},
                                                            {"D", d, 2, 1, 3, 4, 255, 0}})},
        {"an exported marker",
         {exportedMarker, Layer("A")},
         Head({layer, a}, {}) +
             Sections({{"Layer", layer, 2, 1, 3, 4, 255, 1}, {"A", a, 2, 1, 3, 4, 255, 1}})},
        {"hidden layers are not exported and change no number",
         {TTestLayer::GroupEnd(), test::Hidden(Layer("A")), Layer("B"),
          test::Hidden(TTestLayer::GroupFolder("Hidden group", 26)), Layer("C")},
         Head({b, c}, {"Hidden_group"}) +
             Sections({{"B", b, 2, 1, 3, 4, 255, 1}, {"C", c, 2, 1, 3, 4, 255, 0}})},
        // Flag bit 16 alone (a fill layer) is no group marker.
        {"flag 16 without a section type",
         {TTestLayer::GroupEnd(),
          [&] {
              auto l = Layer("Fill Layer");
              // 24 is 16 + 8, so bit 16 is set while the layer has no section type. If that bit
              // alone made a folder, A would get Group=0 and [Groups] would list the fill layer.
              l.flags = 24;
              return l;
          }(),
          Layer("A")},
         Head({"poster_Fill_Layer(1,2).png", a}, {}) +
             Sections({{"Fill_Layer", "poster_Fill_Layer(1,2).png", 2, 1, 3, 4, 255, 1},
                       {"A", a, 2, 1, 3, 4, 255, 1}})},
        {"only hidden layers", {test::Hidden(Layer("A")), TTestLayer::GroupFolder("G")}, Head({}, {"G"})},
        // No PNG can hold an image without rows.
        {"a layer without rows",
         {TTestLayer::Solid("Flat", 0, 5, 10, 0, 1, 1, 1), Layer("A")},
         Head({a}, {}) + Sections({{"A", a, 2, 1, 3, 4, 255, 0}})},
        {"control characters in names",
         {Layer("line\nbreak"), Layer("a b")},
         Head({"poster_line_break(1,2).png", "poster_a_b(1,2).png"}, {}) +
             Sections({{"line_break", "poster_line_break(1,2).png", 2, 1, 3, 4, 255, 0},
                       {"a_b", "poster_a_b(1,2).png", 2, 1, 3, 4, 255, 0}})},
        {"name bytes as stored",
         {Layer("\xEF\xF0\xE8")},
         Head({"poster_\xEF\xF0\xE8(1,2).png"}, {}) +
             Sections({{"\xEF\xF0\xE8", "poster_\xEF\xF0\xE8(1,2).png", 2, 1, 3, 4, 255, 0}})},
    };
    for (const auto& item : cases)
        EXPECT_EQ(Text(item.layers), item.expected) << item.what;
}

TEST_F(ProjectFileTest, OnlyLayerInfoExportsNothing) {
    // Loaded without pixels, A and B get neither a Name line nor a section, yet the group is still
    // named, since group names do not depend on exported layers.
    EXPECT_EQ(Text({TTestLayer::GroupEnd(), Layer("A"), TTestLayer::GroupFolder("G"), Layer("B")}, true),
              Head({}, {"G"}));
}

TEST_F(ProjectFileTest, WritesTheFileAndKeepsTheOldOneOnFailure) {
    TTestDocument psd;
    psd.layers = {Layer("A")};
    auto loaded = test::LoadTestDocument(dir / "a.psd", psd);
    const std::string kvx = dir / "a.KVX";
    WriteProjectFile(*loaded.document);
    const std::string text = ProjectFileText(*loaded.document);
    EXPECT_EQ(test::ReadText(kvx), text);

    // A write-protected project file is not replaced.
    test::WriteText(kvx, "old");
    // On POSIX, renaming over a file needs write permission on the folder, not on the file, so a
    // save that replaces by renaming must look at the old file's own permission to refuse here.
    ASSERT_EQ(::chmod(kvx.c_str(), 0444), 0);
    try {
        WriteProjectFile(*loaded.document);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), kvx + ": File access denied");
    }
    EXPECT_EQ(test::ReadText(kvx), "old");
    // Made writable again so that the next failure can only come from the size limit.
    ASSERT_EQ(::chmod(kvx.c_str(), 0644), 0);

    // A disk that fills up part-way: the old file stays and no temporary file is left.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error the code can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Kept for checking after the limit is lifted, because the limit holds for the whole process,
    // including test output sent to a file. If nothing is thrown it stays empty and the comparison
    // below fails.
    std::string error;
    try {
        WriteProjectFile(*loaded.document);
    } catch (const EInOutError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    // The message names the project file the user knows, not a temporary one.
    EXPECT_EQ(error, kvx + ": Disk full");
    EXPECT_EQ(test::ReadText(kvx), "old");
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"a.KVX", "a.psd"}));
}

} // namespace
} // namespace psdkvx
