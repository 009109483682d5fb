// The PNG names of an export on Windows, under the ANSI code page Wine was started with (1252;
// 1251 and 932 with LC_ALL=ru_RU.UTF-8 or ja_JP.UTF-8): the scene tool opens every FileName= of
// the project file through the code page, so each must name a file that is there, whatever
// bytes the document stored; and no name holds a character Windows refuses.
#include "commands/LoadCommand.h"
#include "commands/SaveCommand.h"
#include "platform/TempFolder.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

// The values of the lines that start with key, without their CR.
std::vector<std::string> Values(const std::string& text, const std::string& key) {
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(key, 0) == 0) values.push_back(line.substr(key.size()));
    }
    return values;
}

bool OpensThroughTheAnsiFunctions(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

TEST(ExportNames, EveryFileNameOfTheProjectFileOpensThroughTheAnsiFunctions) {
    TTestDocument psd;
    int position = 0;
    // Stored bytes of a Western document (Latin-1), of Shift_JIS, of a Unicode name, and names
    // with the characters Windows refuses: valid text in one code page, not in another.
    for (const char* name : {"n_nolunie\xE9", "\xD6l", "\x93\xFA\x96\x7B", "\x95\x5C", "end\x81",
                             "\xA0\xFD\xFF", "\x80\x81", "a?b*c", "<\"|>"})
        psd.layers.push_back(TTestLayer::Solid(name, position++, 0, 2, 2, 10, 20, 30));
    TTestLayer unicode = TTestLayer::Solid("Japan", position++, 0, 2, 2, 1, 2, 3);
    unicode.blocks.push_back(test::UnicodeNameBlock(u"\u65E5\u672C\u00D6"));
    psd.layers.push_back(unicode);

    test::TTempDir dir;
    const std::string psdPath = dir / "poster.psd";
    test::WriteFileBytes(psdPath, test::WritePsd(psd));
    TDocument document;
    const TLoadResult loaded = LoadDocument(document, psdPath, {});
    ASSERT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
    ASSERT_TRUE(loaded.RepeatedLayers.empty());
    const TSaveResult saved = SaveDocument(document, {});
    if (saved.Outcome == TSaveOutcome::Failed) {
        try {
            std::rethrow_exception(saved.Error);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    ASSERT_EQ(saved.Outcome, TSaveOutcome::Saved);

    std::ifstream in(dir / "poster.KVX", std::ios::binary);
    const std::string project{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::string> names = Values(project, "FileName=");
    ASSERT_EQ(names.size(), psd.layers.size());
    EXPECT_EQ(Values(project, "Name=")[7], "a?b*c"); // the name itself stays as cleaned
    for (const std::string& name : names) {
        EXPECT_EQ(name.find_first_of("<>\"|?*"), std::string::npos) << name;
        EXPECT_TRUE(OpensThroughTheAnsiFunctions(dir.Path() + "\\" + name)) << name << " in " << ::GetACP();
    }
    // One file per line, and no other: the files opened are the ones the save wrote.
    std::size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().extension() == ".png") ++pngs;
    EXPECT_EQ(pngs, names.size());
}

} // namespace
} // namespace psdkvx
