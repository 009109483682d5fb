// The rules loading applies to layer names: cleaning them for file names, and the one
// repeated-name rule.
#include "commands/NameRules.h"

#include "platform/TextCompare.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace psdkvx {
namespace {

using namespace std::string_literals;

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

} // namespace
} // namespace psdkvx
