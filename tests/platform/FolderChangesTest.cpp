// Being told of changes in a folder, and the stamps that tell a file is still the one seen: on
// every system, through the system's own calls. The plain POSIX half has no change notification:
// there the watch says it cannot watch (and the exporter looks at the files instead).
#include "platform/FolderChanges.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"

#include "platform/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace psdkvx {
namespace {

using namespace std::chrono_literals;

// The cases of a system that tells folder changes.
class FolderChanges : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef PSDKVX_TELLS_FOLDER_CHANGES
        GTEST_SKIP() << "built with the plain POSIX half, which tells no folder changes";
#endif
    }
};

#ifndef PSDKVX_TELLS_FOLDER_CHANGES
TEST(FolderChangesAbsent, SaysItCannotWatch) {
    EXPECT_THROW(TFolderChanges(), EPlatformError);
}
#endif

// Takes what is told until `enough` says so (true), or for at most test::kPatience (false): the
// tests are about what is told, not how soon.
template <typename TEnough> bool TakeUntil(TFolderChanges& watch, TEnough&& enough) {
    const auto deadline = std::chrono::steady_clock::now() + test::kPatience;
    while (std::chrono::steady_clock::now() < deadline)
        for (const TFolderChange& change : watch.Wait(100ms))
            if (enough(change)) return true;
    return false;
}

// Waits until a change of `name` in `folder` is told.
bool Told(TFolderChanges& watch, const std::string& folder, const std::string& name) {
    return TakeUntil(watch, [&](const TFolderChange& change) {
        return change.folder == folder && (change.name == name || change.name.empty());
    });
}

TEST_F(FolderChanges, EveryWayOfSavingIsTold) {
    test::TTempDir dir;
    TFolderChanges watch;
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

// Waits until a change of exactly `name` in `folder` is told ("" for one that says anything in
// it may have changed).
bool ToldExactly(TFolderChanges& watch, const std::string& folder, const std::string& name) {
    return TakeUntil(
        watch, [&](const TFolderChange& change) { return change.folder == folder && change.name == name; });
}

// Takes everything told of `folder` so far, however late it comes: a folder's changes are told
// in the order they happen, so once a file written now is told, every change before it has been.
void TakeAllSoFar(TFolderChanges& watch, const std::string& folder) {
    test::WriteText(JoinPath(folder, "taken-so-far"), "");
    EXPECT_TRUE(ToldExactly(watch, folder, "taken-so-far"));
}

// Takes what is told until nothing more comes for a while; whether `name` was among it. (A
// change told later is missed: only what must not be told is checked with it.)
bool DrainNaming(TFolderChanges& watch, const std::string& name) {
    bool named = false;
    for (int quiet = 0; quiet < 4;) {
        const auto changes = watch.Wait(100ms);
        quiet = changes.empty() ? quiet + 1 : 0;
        for (const TFolderChange& change : changes)
            named = named || change.name == name;
    }
    return named;
}

TEST_F(FolderChanges, TwoSpellingsOfOneFolderAreBothTold) {
    test::TTempDir dir;
    const std::string other = dir.Path() + "/.";
    TFolderChanges watch;
    watch.Watch(dir.Path());
    watch.Watch(other);
    test::WriteText(dir / "a.psd", "a");
    bool first = false, second = false;
    TakeUntil(watch, [&](const TFolderChange& change) {
        first = first || (change.folder == dir.Path() && change.name == "a.psd");
        second = second || (change.folder == other && change.name == "a.psd");
        return first && second;
    });
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// The path is followed, not the folder: a folder removed, or renamed away, and made again under
// its name is watched anew, and the one renamed away is no longer.
TEST_F(FolderChanges, FollowsThePathWhenItsFolderIsRemovedOrReplaced) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed away" : "removed");
        test::TTempDir dir;
        const std::string folder = dir / "art";
        std::filesystem::create_directory(folder);
        TFolderChanges watch;
        watch.Watch(folder);
        EXPECT_FALSE(DrainNaming(watch, "poster.psd"));

        if (renamed)
            std::filesystem::rename(folder, dir / "old");
        else
            std::filesystem::remove_all(folder);
        // Wine keeps a removed folder, and its changes, for as long as a handle is open on it.
        constexpr bool removalSeen =
#ifdef _WIN32
            false;
#else
            true;
#endif
        if (renamed || removalSeen) {
            EXPECT_TRUE(ToldExactly(watch, folder, "")) << "the folder went";
        }
        std::filesystem::create_directory(folder);
        DrainNaming(watch, "");
        test::WriteText(dir / "art/poster.psd", "back");
        EXPECT_TRUE(ToldExactly(watch, folder, "poster.psd")) << "a file in the new folder";
        TakeAllSoFar(watch, folder); // the rest of what the write was told as
        if (renamed) {
            test::WriteText(dir / "old/poster.psd", "elsewhere");
            EXPECT_FALSE(DrainNaming(watch, "poster.psd")) << "the folder renamed away is still watched";
        }
    }
}

// A folder not there when the watch starts is watched once it comes.
TEST_F(FolderChanges, AFolderThatComesLaterIsWatched) {
    test::TTempDir dir;
    const std::string folder = dir / "later";
    TFolderChanges watch;
    watch.Watch(folder);
    EXPECT_TRUE(watch.Wait(10ms).empty());
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(ToldExactly(watch, folder, ""));
    test::WriteText(dir / "later/poster.psd", "new");
    EXPECT_TRUE(ToldExactly(watch, folder, "poster.psd"));
}

// More changes than the system keeps while nobody reads them: the folder is told as one whose
// every file may have changed.
TEST_F(FolderChanges, ChangesLostToAnOverflowAreToldAsAnything) {
    std::size_t files = 5000; // far more changes than the 64 KiB a folder's read holds
#ifndef _WIN32
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    std::size_t queued = 0;
    if (!(limit >> queued) || queued > 200000)
        GTEST_SKIP() << "the system keeps too many changes to overflow";
    files = queued; // each file gives at least two changes
#endif
    test::TTempDir dir;
    TFolderChanges watch;
    watch.Watch(dir.Path());
    for (std::size_t i = 0; i < files; ++i) {
        const std::string path = dir / std::to_string(i);
        std::ofstream(path) << "x";
        std::filesystem::remove(path);
    }
    EXPECT_TRUE(ToldExactly(watch, dir.Path(), ""));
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
