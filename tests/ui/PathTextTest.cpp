// Paths between Qt and the file services: a name outside any code page passes whole both ways,
// reaches the file services whole (a document in such a folder loads and saves), and an error
// naming it shows it whole.
#include "platform/qt/PathText.h"
#include "WindowTestSupport.h"
#include "commands/ProjectFile.h"

#include <QDir>

namespace psdkvx {
namespace {

using test::MainWindowTest;
using test::TTestDocument;
using test::TTestLayer;

// Cyrillic, Japanese, a Greek letter and a character beyond the first 65536: no ANSI code page
// holds them all.
const QString kFarName = QString::fromUtf8("\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBA\xD0\xB0\xD1\x82 "
                                           "\xE7\xB5\xB5 \xCE\xA9 \xF0\x9F\x8E\xA8");

TEST(PathText, ANameOutsideEveryCodePageGoesBothWaysWhole) {
    const QString path =
        QDir::toNativeSeparators(QDir::tempPath() + u'/' + kFarName + u'/' + kFarName + ".psd");
    const std::string converted = PathFromQString(path);
    EXPECT_EQ(QStringFromPath(converted), path);
    EXPECT_EQ(converted.find('?'), std::string::npos) << converted;
}

TEST(PathText, PathsFromQtTakeTheSystemsSeparators) {
#ifdef _WIN32
    EXPECT_EQ(PathFromQString(QStringLiteral("C:/Art/Poster.psd")), "C:\\Art\\Poster.psd");
#else
    EXPECT_EQ(PathFromQString(QStringLiteral("/art/poster.psd")), "/art/poster.psd");
#endif
}

TEST(PathText, AnErrorNamingSuchAPathShowsItWhole) {
    const std::string path = PathFromQString(kFarName + ".psd");
    EXPECT_EQ(ErrorMessageText("Cannot open file " + path),
              QStringLiteral("Cannot open file ") + kFarName + ".psd.");
}

// The document lies in a folder of that name, as a path from Qt (the command line made absolute,
// a drop, the file dialog) gives it: it loads, and the save writes beside it.
TEST_F(MainWindowTest, ADocumentInAFolderOutsideEveryCodePageLoadsAndSaves) {
    const QString qtFolder = QStringFromPath(folder.string()) + u'/' + kFarName;
    ASSERT_TRUE(QDir().mkpath(qtFolder));
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 2, 3, 4, 4, 200, 10, 10)};
    const std::string written = Write("poster.psd", document);
    ASSERT_TRUE(QFile::rename(QStringFromPath(written), qtFolder + "/poster.psd"));
    const std::string psd = PathFromQString(qtFolder + "/poster.psd");

    form->CheckBox1->setChecked(false);
    form->LoadFile(psd);
    ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
    EXPECT_EQ(form->Document.FileName, psd);
    ASSERT_TRUE(form->BitBtn1->isEnabled());
    form->BitBtn1Click();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(QFile::exists(qtFolder + "/poster.KVX"));
    EXPECT_TRUE(QFile::exists(qtFolder + "/poster_Logo(2,3).png"));
    EXPECT_EQ(ProjectFileName(psd), PathFromQString(qtFolder + "/poster.KVX"));
}

} // namespace
} // namespace psdkvx
