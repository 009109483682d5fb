// The system's text on Windows is the ANSI code page: a Unicode text has a counterpart there only
// when every character maps exactly (no best-fit look-alikes), the code page's bytes read back
// as Unicode, and letter case follows the user's locale. Cases for the code page Wine was
// started with (1252 by default; 1251 and 932 with LC_ALL=ru_RU.UTF-8 or ja_JP.UTF-8).
#include "platform/SystemText.h"
#include "platform/TextCompare.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace psdkvx {
namespace {

struct TCounterpart {
    std::string unicode;             // UTF-8
    std::optional<std::string> ansi; // its exact counterpart, or none
};

std::vector<TCounterpart> CasesOf(UINT codePage) {
    switch (codePage) {
    case 1252:
        return {{"Caf\xC3\xA9", "Caf\xE9"},                 // é
                {"\xE2\x82\xAC", "\x80"},                   // €
                {"\xD0\xBF\xD1\x80\xD0\xB8", std::nullopt}, // при: no Cyrillic
                {"\xC4\x97", std::nullopt},                 // ė: best fit would give "e"
                {"\xE2\x88\x9E", std::nullopt},             // ∞: best fit would give "8"
                {"\xF0\x9F\x98\x80", std::nullopt}};        // an emoji
    case 1251:
        return {{"\xD0\xBF\xD1\x80\xD0\xB8", "\xEF\xF0\xE8"}, // при
                {"Caf\xC3\xA9", std::nullopt}};               // é is not in 1251
    case 932:
        return {{"\xE6\x97\xA5\xE6\x9C\xAC", "\x93\xFA\x96\x7B"}, // 日本
                {"\xE8\xA1\xA8", "\x95\x5C"},                     // 表: its second byte is "\"
                {"\xC4\x97", std::nullopt}};
    default:
        return {};
    }
}

TEST(SystemText, ExactCounterpartsOrNothing) {
    const UINT codePage = ::GetACP();
    const auto cases = CasesOf(codePage);
    if (cases.empty()) GTEST_SKIP() << "no cases for the ANSI code page " << codePage;
    EXPECT_EQ(SystemTextFromUnicode("plain ASCII_1(0,0).png"), "plain ASCII_1(0,0).png");
    EXPECT_EQ(SystemTextFromUnicode("\xFF not UTF-8"), std::nullopt);
    for (const TCounterpart& c : cases) {
        EXPECT_EQ(SystemTextFromUnicode(c.unicode), c.ansi) << c.unicode << " in " << codePage;
        if (c.ansi) {
            EXPECT_EQ(UnicodeFromSystemText(*c.ansi), c.unicode) << c.unicode;
        }
    }
}

TEST(SystemText, LetterCaseAndLeadBytesFollowTheCodePage) {
    const UINT codePage = ::GetACP();
    EXPECT_TRUE(AnsiSameText("Layer 1", "LAYER 1"));
    EXPECT_FALSE(AnsiSameText("Layer 1", "Layer 2"));
    if (codePage == 1252) {
        EXPECT_TRUE(AnsiSameText("caf\xE9", "CAF\xC9")); // é and É
        EXPECT_FALSE(IsLeadByte(0x93));
    } else if (codePage == 1251) {
        EXPECT_TRUE(AnsiSameText("\xEF\xF0\xE8", "\xCF\xD0\xC8")); // при and ПРИ
    } else if (codePage == 932) {
        EXPECT_TRUE(IsLeadByte(0x93));
        EXPECT_FALSE(IsLeadByte('A'));
    }
    // A byte that starts no character of the code page reads as Latin-1 would.
    EXPECT_EQ(UnicodeFromSystemText("A"), "A");
}

} // namespace
} // namespace psdkvx
