#include "platform/Paths.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace psdkvx {
namespace {

TEST(Paths, EachQuestionHasOneAnswer) {
    struct Case {
        std::string path, folder, name;
        bool psd;
    } cases[] = {
        {"/art/poster.psd", "/art", "poster.psd", true},
        {"poster.psd", "", "poster.psd", true},   // a bare name lies in the current folder
        {"/poster.psd", "/", "poster.psd", true}, // right under the root the folder is the root
        {"art/sub/poster.PSD", "art/sub", "poster.PSD", true},
        {"./poster.psd", ".", "poster.psd", true},
        {"../art/poster.psd", "../art", "poster.psd", true},
        {"a/b/c/", "a/b/c", "", false}, // a trailing separator: no file name
        {"/", "/", "", false},
        {"", "", "", false},
        {"a\\b.psd", "", "a\\b.psd", true},   // the backslash is a character of the name here
        {"/art/.psd", "/art", ".psd", false}, // a hidden file's name, not an extension
        {"/art.psd/poster", "/art.psd", "poster", false},
        {"/art/poster.psd.png", "/art", "poster.psd.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(HasExtension(c.path, ".psd"), c.psd) << c.path;
        // Joining the two answers gives the path back wherever there is a name to join.
        if (!c.name.empty()) {
            EXPECT_EQ(JoinPath(c.folder, c.name), c.path) << c.path;
        }
    }
    EXPECT_EQ(JoinPath("/art/", "a.png"), "/art/a.png");
    EXPECT_EQ(JoinPath("", "a.png"), "a.png");
}

TEST(Paths, FileExistsIsForFilesOnly) {
    test::TTempDir dir;
    test::WriteText(dir / "file", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(dir / "pipe"));
}

} // namespace
} // namespace psdkvx
