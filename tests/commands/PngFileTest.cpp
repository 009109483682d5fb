// A PNG as a file: written through a temporary file that replaces the old one only when
// complete, files that pass libpng and pngcheck, and failures that leave the old file whole.
#include "commands/PngFile.h"
#include "PngTestSupport.h"
#include "image/PngErrors.h"
#include "image/pngimage.h"
#include "platform/FileErrors.h"
#include "platform/TempFolder.h"
#include "toolkit/ByteSink.h"
#include "toolkit/TestHooks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace psdkvx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the bytes the image encodes to in memory, to compare with a saved file.
Bytes Encode(const TPNGObject& image) {
    TMemorySink sink;
    image.SaveToStream(sink);
    return sink.bytes;
}

// A file that cannot be opened reads as empty, so comparing it with non-empty old contents fails
// as it should.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the bytes are in the file before the caller's next step.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Names come in whatever order readdir gives, so the tests compare a count or a list with a single
// name. A folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}
TEST(PngFileTest, WrittenFilesPassPngcheckAndDecode) {
    const test::TTempDir temp;
    const std::string folder = temp.Path();
    // The widths must all differ, because the file name is made from the width and the count at
    // the end expects one file per case.
    struct {
        std::uint32_t width, height;
        bool alpha;
    } const cases[] = {{1, 1, false}, {7, 5, true}, {300, 260, true}, {257, 3, false}};
    bool pngcheckMissing = false;
    for (const auto& c : cases) {
        TPNGObject image(c.width, c.height);
        if (c.alpha) image.AddAlphaPlane();
        test::FillNoise(image, 3);
        image.CompressionLevel(9);
        const std::string path = folder + "/layer " + std::to_string(c.width) + ".png";
        SaveToFile(image, path);
        const auto decoded = test::DecodeWithLibpng(ReadFile(path));
        ASSERT_EQ(decoded.error, "") << path;
        EXPECT_TRUE(decoded.samples == test::InterleavedSamples(image)) << path;
        const auto check = test::RunPngcheck(path);
        if (!check) {
            // Only noted here, so that the remaining images still go through libpng; the skip is
            // reported after the loop.
            pngcheckMissing = true;
            continue;
        }
        EXPECT_TRUE(check->passed) << check->output;
    }
    EXPECT_EQ(FolderEntries(folder).size(), std::size(cases)) << "temporary files were left behind";
    if (pngcheckMissing) GTEST_SKIP() << "pngcheck is not installed; files were checked with libpng only";
}

TEST(PngFileTest, SavingReplacesAnExistingFile) {
    const test::TTempDir temp;
    const std::string folder = temp.Path();
    const std::string path = folder + "/layer.png";
    // The old file is far longer than the PNG of a 2 x 2 image, so writing over it without
    // replacing it would leave old bytes at the end.
    WriteFile(path, Bytes(100000, 0xAB));
    TPNGObject image(2, 2);
    // A pixel takes three bytes, so byte 3 is the first component of the second pixel in the
    // second row.
    image.ColourRow(1)[3] = 99;
    SaveToFile(image, path);
    EXPECT_EQ(ReadFile(path), Encode(image));
    EXPECT_EQ(FolderEntries(folder).size(), 1u);
}

TEST(PngFileTest, ImageWithoutPixelsIsRefusedBeforeAnyFileIsTouched) {
    const test::TTempDir temp;
    const std::string folder = temp.Path();
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{5, 0}, {0, 5}, {0, 0}}) {
        TPNGObject image(w, h);
        TMemorySink sink;
        EXPECT_THROW(image.SaveToStream(sink), EEmptyImage);
        // An empty sink after the exception shows that the size is checked before the first byte
        // goes out.
        EXPECT_TRUE(sink.bytes.empty());
        EXPECT_THROW(SaveToFile(image, folder + "/empty.png"), std::logic_error);
    }
    // Checked after all three sizes, so a temporary file left by any of them would show.
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST(PngFileTest, UncreatableTargetsRaiseCannotCreateFile) {
    const test::TTempDir temp;
    const std::string folder = temp.Path();
    const std::string readOnly = folder + "/kept.png";
    const Bytes old(5000, 0x5A);
    WriteFile(readOnly, old);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string missingFolder = folder + "/no such folder/layer.png";

    TPNGObject image(4, 4);
    for (const std::string& path : {readOnly, missingFolder}) {
        try {
            SaveToFile(image, path);
            // ADD_FAILURE does not leave the test, so the second path is still tried.
            ADD_FAILURE() << "saving to " << path << " did not fail";
        } catch (const EFCreateError& error) {
            // The message must name the file the caller asked for, not a temporary one.
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
        }
    }
    EXPECT_EQ(ReadFile(readOnly), old);
    // One name in the list means that no temporary file stayed and the missing folder was not
    // created.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"kept.png"});
}
TEST(PngWriteFailureTest, FailingDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // A file-size limit makes the real file writes fail part-way, as a full disk would.
    // It is set in a child process so that nothing else in this run is limited.
    const test::TTempDir temp;
    const std::string folder = temp.Path();
    const std::string path = folder + "/layer.png";
    const Bytes old(3000, 0x42);
    WriteFile(path, old);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status, as a test failure recorded here would never reach
    // the parent. It leaves with _exit, which runs no destructors, so temp cannot remove the
    // folder the parent still has to inspect.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 100000 bytes returns an error instead of killing the
        // process.
        const rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 400 x 400 pixels of four bytes are 640000 bytes before compression. The noise has to
        // keep the PNG above the limit, or the save would succeed and the child would return 1.
        TPNGObject image(400, 400);
        image.AddAlphaPlane();
        test::FillNoise(image, 5);
        int status = 3;
        try {
            SaveToFile(image, path);
            status = 1; // the failed write passed as success
        } catch (const EInOutError& error) {
            status = std::string(error.what()) == path + ": Disk full" ? 0 : 2;
        } catch (...) {
            status = 4;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this comes before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: passed as success, 2: wrong error text, 4: another error";
    // Read after waitpid, when the child can no longer change the folder.
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"layer.png"});
}

} // namespace
} // namespace psdkvx
