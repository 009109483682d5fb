// Stored name bytes as text on the screen: the system's text, whatever the bytes.
#include "platform/qt/TextDecoding.h"
#include "support/TestLocale.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace psdkvx {
namespace {

#ifdef _WIN32
// On Windows names are in the ANSI code page (1252 where the tests run under Wine).
TEST(DecodeAnsi, NamesAreInTheAnsiCodePage) {
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    EXPECT_EQ(DecodeAnsi("\xE1rny\xE9k \x80"), QString::fromUtf8("\xC3\xA1rny\xC3\xA9k \xE2\x82\xAC"));
    EXPECT_EQ(DecodeAnsi("Logo"), QStringLiteral("Logo"));
}
#else
TEST(DecodeAnsi, Utf8InEveryLocaleAndOtherBytesShowAsLatin1) {
    const struct {
        const char* locale;
        std::string bytes;
        QString shown;
    } cases[] = {
        {"C.UTF-8", "Logo", QStringLiteral("Logo")},
        {"C.UTF-8", "\xC3\xA1rny\xC3\xA9k", QString::fromUtf8("árnyék")},
        // Windows-1251 bytes of a Cyrillic name: not UTF-8, so each byte shows as Latin-1.
        {"C.UTF-8", "\xEF\xF0\xE8\xE2\xE5\xF2", QString::fromLatin1("\xEF\xF0\xE8\xE2\xE5\xF2")},
        // A valid sequence beside a stray byte, and a sequence cut at the end.
        {"C.UTF-8", "\xC3\xA9\xFFx\xC3", QString::fromUtf8("é") + QChar(0xFF) + u'x' + QChar(0xC3)},
        {"C", "\xC3\xA9\xE9", QString::fromUtf8("é") + QChar(0xE9)},
    };
    for (const auto& c : cases) {
        const test::TLocaleGuard locale(c.locale);
        if (!locale.Ok()) continue;
        EXPECT_EQ(DecodeAnsi(c.bytes), c.shown) << c.locale << " " << c.bytes;
    }
}
#endif

} // namespace
} // namespace psdkvx
