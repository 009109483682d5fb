#include "commands/LoadCommand.h"

#include "commands/ErrorText.h"
#include "commands/GridTexts.h"
#include "commands/NameRules.h"
#include "commands/TestFiles.h"
#include "platform/FileErrors.h"
#include "platform/TextCompare.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <clocale>

namespace psdkvx {
namespace {

using namespace std::string_literals;
using test::TTestDocument;
using test::TTestLayer;

bool NoLeadBytes(unsigned char) {
    return false;
}
// The lead bytes of Shift_JIS (code page 932), as Windows in Japan would answer.
bool ShiftJisLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

TEST(CleanName, ReplacesFileNameAndControlCharacters) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"Logo", "Logo"},
        {"a b", "a_b"},
        {"a/b", "a_b"},
        {"a:b", "a_b"},
        {"a\\b", "a_b"},
        {" /:\\", "____"},
        {"line\r\nbreak", "line__break"},
        {"tab\there", "tab_here"},
        {"zero\0byte"s, "zero_byte"},
        {"\x1F\x7F", "__"},
        {"keep-these.(1),[2]!", "keep-these.(1),[2]!"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // UTF-8 bytes stay as they are
        {"", ""},
        {std::string(230, 'x'), std::string(200, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanName(c.name, NoLeadBytes), c.expected) << c.name;
}

TEST(CleanName, LeavesTheSecondByteOfADoubleByteCharacter) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"\x95\x5C", "\x95\x5C"},                             // a kanji whose second byte is the backslash
        {"\x95\x5C\\ x", "\x95\x5C__x"},                      // a backslash of its own is still replaced
        {"a \x83\x5C/", "a_\x83\x5C_"},  {"\x95\n", "\x95_"}, // a control byte is never part of a character
        {"end\x95", "end\x95"},                               // a lead byte at the end stays
        {"\xA0\x5C", "\xA0_"},                                // 0xA0 starts no character in Shift_JIS
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanName(c.name, ShiftJisLead), c.expected) << c.name;
    // In a single-byte code page every byte is taken alone.
    EXPECT_EQ(CleanName("\x95\x5C", NoLeadBytes), "\x95_");
}

// In a PNG's name the characters Windows refuses become "_" too, but never the second byte of a
// double-byte character ("|" is 0x7C, a valid second byte in Shift_JIS).
TEST(FileNamePart, ReplacesWhatWindowsRefusesInFileNames) {
    struct Case {
        std::string name, expected;
        bool shiftJis = false;
    } cases[] = {
        {"?"
         "?",
         "__"},
        {"a<b>c\"d|e*f?", "a_b_c_d_e_f_"},
        {"<_Layer_group>", "__Layer_group_"},
        {"keep-these.(1),[2]!_", "keep-these.(1),[2]!_"},
        {"\x95|", "\x95|", true},
        {"\x95|", "\x95_"},
        {"x|\x95", "x_\x95", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileNamePart(c.name, c.shiftJis ? ShiftJisLead : NoLeadBytes), c.expected) << c.name;
}

// Text here is UTF-8, whose bytes never start a two-byte character of an ANSI code page.
TEST(CleanName, NoLeadBytesInUtf8) {
    for (int b = 0; b < 256; ++b)
        EXPECT_FALSE(IsLeadByte(static_cast<unsigned char>(b)));
    EXPECT_EQ(CleanName("\xE3\x83\xAC\xE3\x82\xA4 /\\"), "\xE3\x83\xAC\xE3\x82\xA4___");
}

class LocaleGuard {
  public:
    explicit LocaleGuard(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~LocaleGuard() { std::setlocale(LC_ALL, old_.c_str()); }
    bool Ok() const { return ok_; }

  private:
    std::string old_;
    bool ok_ = false;
};

TEST(AnsiSameText, IgnoresLetterCaseOnly) {
    LocaleGuard locale("C.UTF-8");
    if (!locale.Ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    struct Case {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Logo", "logo", true},
        {"SHADOW", "shadow", true},
        {"a_b", "A_B", true},
        {"\xC3\x89"
         "cole",
         "\xC3\xA9"
         "COLE",
         true},                 // É and é in UTF-8
        {"\xC9", "\xE9", true}, // not UTF-8: read as Latin-1 É and é
        {"Logo", "Logo ", false},
        {"Logo", "Log", false},
        {"abc", "abd", false},
        {"a\0b"s, "a\0B"s, true},
        {"a\0b"s, "a"s, false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Records built directly: the repeat test looks at Width and the name alone.
struct RecordShape {
    std::string name;
    std::uint32_t width = 10;
    std::int32_t section = kSectionNone;
    std::uint8_t flags = 0;
};

std::string Duplicates(const std::vector<RecordShape>& shapes) {
    auto document = std::make_unique<TDocument>();
    for (const auto& shape : shapes) {
        TPSDLayerRecord& record = document->Layers[++document->LayerCount];
        record.Name = shape.name;
        record.Width = shape.width;
        record.SectionType = shape.section;
        record.Flags = shape.flags;
    }
    return DuplicateNames(*document, RepeatedNameLayers(*document));
}

TEST(RepeatedNameLayers, ListsEveryRepeatOnce) {
    struct Case {
        const char* what;
        std::vector<RecordShape> records;
        std::string expected;
    } cases[] = {
        {"case differs", {{"Logo"}, {"logo"}}, "logo,"},
        {"three of one name", {{"Shadow"}, {"Shadow"}, {"Shadow"}}, "Shadow,Shadow,"},
        {"no repeat", {{"A"}, {"B"}, {"AB"}}, ""},
        {"group markers without a rectangle",
         {{"Group", 0, kSectionOpenFolder}, {"Group", 0, kSectionOpenFolder}},
         ""},
        // A marker with a rectangle is exported like any layer: two of one name would share a PNG.
        {"closing markers with a width", {{"", 1, kSectionDivider, 24}, {"", 1, kSectionDivider, 24}}, ","},
        {"closed folders with a width",
         {{"G", 5, kSectionClosedFolder}, {"G", 5, kSectionClosedFolder}},
         "G,"},
        {"a folder and a layer", {{"G", 5, kSectionOpenFolder}, {"g"}}, "g,"},
        {"no width", {{"Empty", 0}, {"Empty", 0}}, ""},
        {"hidden and visible", {{"Sketch", 10, kSectionNone, 2}, {"Sketch"}}, "Sketch,"},
        {"fill layers with flag 16",
         {{"Fill", 10, kSectionNone, 24}, {"Fill", 10, kSectionNone, 24}},
         "Fill,"},
        {"repeats of two names", {{"a"}, {"b"}, {"A"}, {"B"}, {"a"}}, "A,B,a,"},
        // Both would be written as a_: one PNG for two layers.
        {"names that differ only where a file name cannot", {{"a?"}, {"a*"}, {"A|"}}, "a*,A|,"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Duplicates(c.records), c.expected) << c.what;
}

TEST(GridRowTexts, FillsThirteenColumns) {
    TPSDLayerRecord record;
    record.Name = "Logo";
    record.Top = -30;
    record.Left = -12;
    record.Bottom = 15;
    record.Right = 108;
    record.Width = 120;
    record.Height = 45;
    record.ChannelCount = 4;
    record.BlendMode = {'n', 'o', 'r', 'm'};
    record.Opacity = 255;
    record.Clipping = 1;
    record.Flags = 200;
    record.Extras = "luni lsct ";
    const TGridRow expected = {"Logo", "RGBA - 120x45", "-30", "-12", "15",         "108", "4",
                               "norm", "255",           "1",   "200", "luni lsct ", "",    ""};
    const TPSDHeader rgb8{.Version = 1, .Channels = 3, .Depth = 8, .ColourMode = kModeRgb};
    EXPECT_EQ(GridRowTexts(record, rgb8), expected);

    struct Case {
        std::uint16_t channels;
        std::uint32_t width, height;
        std::array<char, 4> blend;
        std::string info, blendText;
    } cases[] = {
        {3, 120, 45, {'d', 'i', 'v', ' '}, "RGB - 120x45", "div "},
        {5, 120, 45, {'l', 'd', 'd', 'g'}, "RGBA - 120x45", "lddg"},
        {0, 0, 0, {'n', 'o', '\0', 'm'}, "RGBA - 0x0", "no"},
        {4, 4294967295u, 1, {'\0', 'x', 'y', 'z'}, "RGBA - 4294967295x1", ""},
    };
    for (const auto& c : cases) {
        record.ChannelCount = c.channels;
        record.Width = c.width;
        record.Height = c.height;
        record.BlendMode = c.blend;
        const TGridRow row = GridRowTexts(record, rgb8);
        EXPECT_EQ(row[1], c.info);
        EXPECT_EQ(row[7], c.blendText);
    }
}

// Column 1 says what the document's layers hold: colour model, alpha by the channel count as
// for 8-bit RGB, and the depth when it is 16.
TEST(GridRowTexts, InfoNamesModeAndDepth) {
    struct Case {
        std::uint16_t mode, depth, version, channels;
        const char* info;
    } cases[] = {
        {kModeRgb, 8, 2, 3, "RGB - 7x2"},
        {kModeRgb, 16, 1, 3, "RGB16 - 7x2"},
        {kModeRgb, 16, 2, 4, "RGBA16 - 7x2"},
        {kModeGreyscale, 8, 1, 1, "Grey - 7x2"},
        {kModeGreyscale, 8, 1, 2, "GreyA - 7x2"},
        {kModeGreyscale, 16, 1, 1, "Grey16 - 7x2"},
        {kModeGreyscale, 16, 2, 3, "GreyA16 - 7x2"},
    };
    TPSDLayerRecord record;
    record.Width = 7;
    record.Height = 2;
    for (const Case& c : cases) {
        record.ChannelCount = c.channels;
        const TPSDHeader header{.Version = c.version, .Depth = c.depth, .ColourMode = c.mode};
        EXPECT_EQ(GridRowTexts(record, header)[1], c.info);
    }
}

class LoadCommandTest : public ::testing::Test {
  protected:
    test::TTempDir dir;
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
    options.Watch.StopRequested = [] { return true; };
    EXPECT_EQ(LoadDocument(*document, psd, options).Outcome, TLoadOutcome::Stopped);
    EXPECT_EQ(document->LayerCount, 0);
    EXPECT_TRUE(document->FileName.empty());

    // The next load, unwatched, reads the document.
    const TLoadResult loaded = LoadDocument(*document, psd, {});
    EXPECT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
    EXPECT_EQ(document->LayerCount, 2);
    EXPECT_EQ(document->FileName, psd);
}

TEST_F(LoadCommandTest, CleansNamesAndFindsNoRepeat) {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                  test::Hidden(TTestLayer::Solid("Sketch layer", 1, 2, 3, 4, 0, 0, 0)),
                  TTestLayer::Solid("Logo:final", 12, 30, 5, 6, 1, 2, 3, 0)};
    auto loaded = test::LoadTestDocument(psd, doc);
    EXPECT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded);
    EXPECT_TRUE(loaded.result.RepeatedLayers.empty());
    EXPECT_EQ(loaded.document->FileName, psd);
    ASSERT_EQ(loaded.document->LayerCount, 3);
    EXPECT_EQ(loaded.document->Layers[1].Name, "Paper");
    EXPECT_EQ(loaded.document->Layers[2].Name, "Sketch_layer");
    EXPECT_EQ(loaded.document->Layers[3].Name, "Logo_final");
    EXPECT_EQ(GridRowTexts(loaded.document->Layers[2], loaded.document->Header)[1], "RGB - 3x4");
    EXPECT_EQ(GridRowTexts(loaded.document->Layers[3], loaded.document->Header)[1], "RGBA - 5x6");
}

TEST_F(LoadCommandTest, RepeatedNamesAreFoundAfterCleaning) {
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
        EXPECT_EQ(DuplicateNamesMessage(DuplicateNames(*loaded.document, loaded.result.RepeatedLayers)),
                  "Egyforma layer nevek! Nem lehet így elmenteni!\r\n" + c.repeats)
            << c.what;
    }
}

TEST_F(LoadCommandTest, OnlyMarkersWithARectangleTakePartInTheRepeatTest) {
    // Photoshop's markers have no rectangle: never repeats, however many share a name.
    TTestDocument doc;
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
    ASSERT_TRUE(loaded.result.Header);
    EXPECT_EQ(loaded.result.Header->ColourMode, kModeLab);
    EXPECT_FALSE(loaded.result.Error);
    EXPECT_EQ(loaded.document->LayerCount, 0);
    EXPECT_EQ(loaded.document->FileName, psd);

    // A PSD header cut short is damaged, with why it is refused for who reports it as such.
    std::vector<std::uint8_t> bytes = test::WritePsd(doc);
    bytes.resize(10);
    test::WriteFileBytes(psd, bytes);
    auto document = std::make_unique<TDocument>();
    const TLoadResult cut = LoadDocument(*document, psd, {});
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
    EXPECT_EQ(document->FileName, missing);

    // A damaged file must never look loaded, let alone be exported half-read.
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("A", 0, 0, 40, 40, 1, 1, 1),
                  TTestLayer::Solid("B", 0, 0, 40, 40, 1, 1, 1)};
    auto bytes = test::WritePsd(doc);
    bytes.resize(bytes.size() - 4000); // into the second layer's channels
    test::WriteFileBytes(psd, bytes);
    const TLoadResult damaged = LoadDocument(*document, psd, {});
    EXPECT_EQ(damaged.Outcome, TLoadOutcome::Failed);
    EXPECT_NE(ErrorText(damaged.Error, TShownBy::Window).find("poster.psd: the file is damaged or truncated"),
              std::string::npos)
        << ErrorText(damaged.Error, TShownBy::Window);
    EXPECT_EQ(document->LayerCount, 0);
}

} // namespace
} // namespace psdkvx
