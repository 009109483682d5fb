// The window names its files by the same rules as the exporter: a layer's Unicode name where the
// system's text holds every character of it, otherwise the name stored in the PSD; the project
// file holds the system's text and the PNG files are named from it. On Windows the system's text
// is the ANSI code page (1252 where the tests run under Wine), on POSIX systems UTF-8.
#include "WindowTestSupport.h"
#include "platform/qt/PathText.h"

#include <QDir>

#ifdef _WIN32
#include <windows.h>
#endif

namespace psdkvx {
namespace {

using test::MainWindowTest;
using test::TTestDocument;
using test::TTestLayer;

TTestLayer UnicodeNamed(const std::string& stored, const std::u16string& typed, int left) {
    TTestLayer layer = TTestLayer::Solid(stored, left, 0, 2, 2, 9, 8, 7);
    layer.blocks.push_back(test::UnicodeNameBlock(typed));
    return layer;
}

TEST_F(MainWindowTest, LayerNamesInTheProjectFileAndThePngNamesFollowTheSystemsText) {
#ifdef _WIN32
    if (::GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << ::GetACP() << ", not 1252";
    // "Árnyék" is in code page 1252; "привет" is not, so its stored bytes (code page 1251's)
    // stand, and read in 1252 they are "ïðèâåò".
    const std::string shadowText = "\xC1rny\xE9k", greetingText = "\xEF\xF0\xE8\xE2\xE5\xF2";
    const QString greetingShown = QString::fromUtf8("\xC3\xAF\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2");
#else
    // UTF-8 holds both Unicode names.
    const std::string shadowText = "\xC3\x81rny\xC3\xA9k",
                      greetingText = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    const QString greetingShown = QString::fromUtf8(greetingText.c_str());
#endif
    TTestDocument document;
    document.layers = {UnicodeNamed("Arnyek", u"\u00C1rny\u00E9k", 0),
                       UnicodeNamed("\xEF\xF0\xE8\xE2\xE5\xF2", u"\u043F\u0440\u0438\u0432\u0435\u0442", 1)};
    const std::string psd = Write("poster.psd", document);
    form->CheckBox1->setChecked(false);
    Load(psd);
    ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
    form->BitBtn1Click();
    ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();

    const QString folderText = QStringFromPath(folder.string());
    EXPECT_TRUE(QFile::exists(folderText + QString::fromUtf8("/poster_\xC3\x81rny\xC3\xA9k(0,0).png")));
    EXPECT_TRUE(QFile::exists(folderText + "/poster_" + greetingShown + "(1,0).png"));
    const std::string project = test::ReadText(folder / "poster.KVX");
    EXPECT_NE(project.find("[Image1]\r\nName=" + shadowText + "\r\nFileName=poster_" + shadowText +
                           "(0,0).png\r\n"),
              std::string::npos)
        << project;
    EXPECT_NE(project.find("Name=" + greetingText + "\r\nFileName=poster_" + greetingText + "(1,0).png\r\n"),
              std::string::npos)
        << project;
}

} // namespace
} // namespace psdkvx
