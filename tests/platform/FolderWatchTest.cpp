// Being told of changes in a folder, and the stamps that tell a file is still the one seen: on
// every system, through the system's own calls.
#include "platform/FolderWatch.h"
#include "platform/Paths.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace psdkvx {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until a change of `name` in `folder` is told; the test is about what is told,
// not how soon.
bool Told(TFolderWatch& watch, const std::string& folder, const std::string& name) {
    for (int i = 0; i < 100; ++i)
        for (const TFolderChange& change : watch.Wait(100ms))
            if (change.folder == folder && (change.name == name || change.name.empty())) return true;
    return false;
}

TEST(FolderWatch, EveryWayOfSavingIsTold) {
    test::TTempDir dir;
    TFolderWatch watch;
    watch.Watch(dir.Path());
    EXPECT_TRUE(watch.Wait(10ms).empty());

    test::WriteText(dir / "poster.psd", "first");
    EXPECT_TRUE(Told(watch, dir.Path(), "poster.psd")) << "created";
    std::ofstream(dir / "poster.psd", std::ios::app) << "more";
    EXPECT_TRUE(Told(watch, dir.Path(), "poster.psd")) << "written in place";
    test::WriteText(dir / "poster.psd.saving", "renamed over");
    std::filesystem::rename(dir / "poster.psd.saving", dir / "poster.psd");
    EXPECT_TRUE(Told(watch, dir.Path(), "poster.psd")) << "renamed over";
    std::filesystem::remove(dir / "poster.psd");
    EXPECT_TRUE(Told(watch, dir.Path(), "poster.psd")) << "removed";
}

TEST(FileStamp, TellsAFileFromItsNextVersion) {
    test::TTempDir dir;
    const std::string path = dir / "a.png";
    EXPECT_FALSE(FileStampOf(path));
    EXPECT_FALSE(FileStampOf(dir.Path())) << "a folder has no stamp";
    test::WriteText(path, "one");
    const auto first = FileStampOf(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 3u);
    EXPECT_EQ(FileStampOf(path), first) << "looked at again";
    test::WriteText(dir / "b.png", "two!");
    std::filesystem::rename(dir / "b.png", path);
    const auto replaced = FileStampOf(path);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, first) << "replaced by another file";
    EXPECT_EQ(replaced->size, 4u);
}

} // namespace
} // namespace psdkvx
