// Paths on Windows: both separators, drive letters with and without a separator, shares and
// the long forms of both.
#include "platform/Paths.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

namespace psdkvx {
namespace {

TEST(Paths, EachQuestionHasOneAnswerOnWindows) {
    struct Case {
        std::string path, folder, name;
        bool psd;
        bool joinsBack = true; // JoinPath(folder, name) gives the path (its separator is "\")
    } cases[] = {
        {"C:\\art\\poster.psd", "C:\\art", "poster.psd", true},
        {"C:/art/poster.psd", "C:/art", "poster.psd", true, false},
        {"art\\sub/poster.PSD", "art\\sub", "poster.PSD", true, false},
        {"C:\\poster.psd", "C:\\", "poster.psd", true}, // right under a drive's root: the root
        {"C:poster.psd", "C:", "poster.psd", true},     // the drive's current folder
        {"c:/poster.psd", "c:/", "poster.psd", true},
        {"\\poster.psd", "\\", "poster.psd", true}, // the current drive's root
        {"poster.psd", "", "poster.psd", true},
        {"\\\\server\\share\\poster.psd", "\\\\server\\share\\", "poster.psd", true},
        {"\\\\server\\share\\art\\poster.psd", "\\\\server\\share\\art", "poster.psd", true},
        {"//server/share/poster.psd", "//server/share/", "poster.psd", true},
        {"\\\\server\\share", "\\\\server\\share", "", false}, // a share alone has no file name
        {"\\\\?\\C:\\art\\poster.psd", "\\\\?\\C:\\art", "poster.psd", true},
        {"\\\\?\\C:\\poster.psd", "\\\\?\\C:\\", "poster.psd", true},
        {"\\\\?\\UNC\\server\\share\\poster.psd", "\\\\?\\UNC\\server\\share\\", "poster.psd", true},
        {"\\\\?\\UNC\\server\\share\\a\\poster.psd", "\\\\?\\UNC\\server\\share\\a", "poster.psd", true},
        {"C:\\", "C:\\", "", false},
        {"C:\\art\\", "C:\\art", "", false},
        {"C:\\art\\.psd", "C:\\art", ".psd", false},
        {"C:\\art.psd\\poster", "C:\\art.psd", "poster", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(HasExtension(c.path, ".psd"), c.psd) << c.path;
        if (!c.name.empty() && c.joinsBack) {
            EXPECT_EQ(JoinPath(c.folder, c.name), c.path) << c.path;
        }
    }
    EXPECT_EQ(JoinPath("C:\\art", "a.png"), "C:\\art\\a.png");
    EXPECT_EQ(JoinPath("C:/art/", "a.png"), "C:/art/a.png");
}

TEST(Paths, FileExistsIsForFilesOnlyOnWindows) {
    test::TTempDir dir;
    test::WriteText(dir / "file", "x");
    EXPECT_TRUE(FileExists(dir / "file"));
    EXPECT_TRUE(FileExists(dir.Path() + "\\file"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists("NUL"));
}

} // namespace
} // namespace psdkvx
