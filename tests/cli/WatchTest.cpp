// psdkvx-export --watch and interrupts, with real files, real renames and real signals.
#include "ExporterRun.h"
#include "commands/TestFiles.h"
#include "platform/posix/ModifiedTime.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace psdkvx {
namespace {

using test::Contains;
using test::Stamps;
using test::TTestDocument;
using test::TTestLayer;
using namespace std::chrono_literals;

// Bounds for waiting on what the exporter does; generous, since the machine may be busy. They
// are never the point of a test: each waits for an outcome, not for a time.
constexpr auto kPatience = 60s;

// The exporter running in the background, its outputs going to files.
class TRunningExporter {
  public:
    explicit TRunningExporter(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), PSDKVX_EXPORT_EXE);
        std::vector<char*> argv = test::Pointers(arguments);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (outputs_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (outputs_ / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TRunningExporter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            test::ExitStatus(pid_);
        }
    }
    TRunningExporter(const TRunningExporter&) = delete;
    TRunningExporter& operator=(const TRunningExporter&) = delete;

    std::string Out() const { return test::ReadText(outputs_ / "out"); }
    std::string Err() const { return test::ReadText(outputs_ / "err"); }
    // Standard error but for the notice a watch starts with where the system tells no folder
    // changes (the plain POSIX half): there the files are looked at instead, and every case
    // holds as well.
    std::string Said() const {
        std::string err = Err();
#ifndef PSDKVX_TELLS_FOLDER_CHANGES
        const std::string notice = "psdkvx-export: cannot watch folders for changes (this system tells no "
                                   "folder changes); looking at the files every ";
        if (err.rfind(notice, 0) == 0) err.erase(0, err.find('\n') + 1);
#endif
        return err;
    }
    // Lines of standard output so far that tell of an export: the line that says, once, what
    // is watched is not one (WatchTest.SaysOnceWhatItWatches looks at it).
    std::size_t Lines() const {
        const std::string out = Out();
        std::size_t lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
        if (out.find("; Ctrl+C to stop\n") != std::string::npos) --lines;
        return lines;
    }
    // Waits until the exporter has printed `count` lines; false if it did not in time.
    bool WaitForLines(std::size_t count) const {
        return WaitFor([&] { return Lines() >= count; });
    }
    static bool WaitFor(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    // Sends the signal and returns the exit status.
    int Stop(int signal) {
        ::kill(pid_, signal);
        const int status = test::ExitStatus(pid_);
        pid_ = -1;
        return status;
    }

  private:
    test::TTempDir outputs_;
    pid_t pid_ = -1;
};

// Long enough for a watch to notice a change and export a large document again.
void LetItSettleLong() {
    std::this_thread::sleep_for(1500ms);
}

TTestDocument Poster(std::uint8_t logoRed = 200, const std::string& logoName = "Logo") {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 40, 30, 250, 240, 230),
                  TTestLayer::Solid(logoName, 12, 30, 21, 13, logoRed, 10, 20, 0),
                  TTestLayer::Solid("Moon", 5, 6, 17, 9, 1, 2, 3, 128)};
    return doc;
}

// Replaces the file as many editors save: a temporary file renamed over it.
void RenameOver(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    test::WriteFileBytes(path + ".saving", bytes);
    std::filesystem::rename(path + ".saving", path);
}

// Whether a file being written has no name until it is complete, so that a killed export
// leaves nothing behind (Linux's O_TMPFILE).
constexpr bool kUnnamedFiles =
#ifdef PSDKVX_UNNAMED_FILES
    true;
#else
    false;
#endif

bool NoTemporaryFiles(const std::string& folder) {
    for (const std::string& name : test::FolderEntries(folder))
        if (name.rfind(".psdkvx-", 0) == 0) return false;
    return true;
}

class WatchTest : public ::testing::Test {
  protected:
    void SetUp() override { test::WriteFileBytes(psd, test::WritePsd(Poster())); }
    // Waits a few settle times: a watch that was going to export again has done so.
    static void LetItSettle() { std::this_thread::sleep_for(600ms); }
    std::vector<std::string> Watching() {
        return {"--watch", "--yes", "--settle", "100", "--report", report, psd};
    }
    test::TTempDir dir;
    std::string psd = dir / "poster.psd";
    std::string report = dir / "report.json";
};

// A save in place that changes no byte exports again and touches no file.
TEST_F(WatchTest, ASaveWithTheSameBytesChangesNoFile) {
    TRunningExporter watch(Watching());
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), "3 PNG files, 3 changed")) << watch.Out();
    auto before = Stamps(dir.Path());
    before.erase("poster.psd");
    before.erase("report.json");

    test::WriteFileBytes(psd, test::WritePsd(Poster())); // the same bytes, written anew
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), ": 3 PNG files and " + dir / "poster.KVX" + " up to date\n"))
        << watch.Out();
    auto after = Stamps(dir.Path());
    after.erase("poster.psd");
    after.erase("report.json");
    EXPECT_EQ(after, before);
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    EXPECT_EQ(watch.Said(), "");
}

// One layer's pixels change: its PNG alone is rewritten, and the others are not even encoded
// again (a file the watch left, changed behind its back but with its size and time kept, would
// be replaced by an encoding).
TEST_F(WatchTest, AChangedLayerRewritesOnlyItsPng) {
    TRunningExporter watch(Watching());
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    const std::string paper = dir / "poster_Paper(0,0).png";
    const std::string logo = dir / "poster_Logo(12,30).png";
    std::string tampered = test::ReadText(paper);
    tampered[tampered.size() / 2] ^= 0x55;
    const auto modified = std::filesystem::last_write_time(paper);
    {
        std::FILE* file = std::fopen(paper.c_str(), "r+b"); // in place: the same file
        ASSERT_NE(file, nullptr);
        std::fwrite(tampered.data(), 1, tampered.size(), file);
        std::fclose(file);
    }
    std::filesystem::last_write_time(paper, modified);
    auto before = Stamps(dir.Path());

    RenameOver(psd, test::WritePsd(Poster(90)));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), "3 PNG files, 1 changed")) << watch.Out();
    auto after = Stamps(dir.Path());
    for (const auto& [name, stamp] : before) {
        if (name == "poster.psd" || name == "report.json") continue;
        if (name == "poster_Logo(12,30).png")
            EXPECT_NE(after[name], stamp) << name;
        else
            EXPECT_EQ(after[name], stamp) << name;
    }
    EXPECT_EQ(test::ReadText(paper), tampered) << "an unchanged layer was encoded again";
    auto loaded = test::LoadTestDocument(dir / "check.psd", Poster(90));
    EXPECT_EQ(test::ComparePngWithImage(logo, *loaded.document->Layers[2].Image), "");
    const nlohmann::json document = nlohmann::json::parse(test::ReadText(report))["documents"][0];
    EXPECT_EQ(document["png_files_changed"], 1);
    EXPECT_EQ(document["layers"][1]["exported"]["changed"], true);
    EXPECT_EQ(document["layers"][0]["exported"]["changed"], false);
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
}

// Shown as in the document, a clipped layer's PNG is made from its base's alpha too: a save
// that changes only the base rewrites both PNGs, and leaves the unrelated one alone.
TEST_F(WatchTest, AsShownAChangedBaseRewritesTheLayersClippedToIt) {
    const auto document = [](std::uint8_t baseAlpha) {
        TTestDocument doc;
        TTestLayer clipped = TTestLayer::Solid("Clipped", 0, 0, 8, 8, 9, 9, 9);
        clipped.clipping = 1;
        doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 250, 240, 230),
                      TTestLayer::Solid("Base", 2, 2, 4, 4, 1, 2, 3, baseAlpha), clipped};
        return doc;
    };
    test::WriteFileBytes(psd, test::WritePsd(document(200)));
    std::vector<std::string> arguments = Watching();
    arguments.insert(arguments.begin(), "--as-shown");
    TRunningExporter watch(arguments);
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    const std::string clipped = dir / "poster_Clipped(0,0).png";
    const std::vector<std::uint8_t> before = test::ReadFileBytes(clipped);

    RenameOver(psd, test::WritePsd(document(100)));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), "3 PNG files, 2 changed")) << watch.Out();
    const test::TDecoded now = test::DecodeWithLibpng(test::ReadFileBytes(clipped));
    ASSERT_EQ(now.error, "");
    ASSERT_TRUE(now.alpha);
    EXPECT_EQ(now.samples[(3 * 8 + 3) * 4 + 3], 100) << "the base's new alpha";
    EXPECT_EQ(now.samples[3], 0) << "outside the base";
    EXPECT_NE(test::ReadFileBytes(clipped), before);
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
}

// Editors save in several ways; each save is exported once, whole, and the states in between
// (a file cut short, an empty file) are never reported as damaged.
TEST_F(WatchTest, SlowSavesAreExportedOnceWhole) {
    TRunningExporter watch(Watching());
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();

    // Truncated, then written in place a little at a time, each pause shorter than the settle time.
    const std::vector<std::uint8_t> bytes = test::WritePsd(Poster(91));
    {
        const int fd = ::open(psd.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(bytes.size() - done, bytes.size() / 6 + 1);
            ASSERT_EQ(::write(fd, bytes.data() + done, n), static_cast<ssize_t>(n));
            done += n;
            std::this_thread::sleep_for(30ms);
        }
        ::close(fd);
    }
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    LetItSettle();
    EXPECT_EQ(watch.Lines(), 2u) << watch.Out();

    // A temporary file renamed over the old one.
    RenameOver(psd, test::WritePsd(Poster(92)));
    ASSERT_TRUE(watch.WaitForLines(3)) << watch.Err();
    LetItSettle();
    EXPECT_EQ(watch.Lines(), 3u) << watch.Out();
    EXPECT_TRUE(Contains(watch.Out(), "3 PNG files, 1 changed")) << watch.Out();
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    EXPECT_EQ(watch.Said(), "") << "a state in between was reported";
    EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
}

// A file that stays damaged once it is quiet is reported, and the watch goes on; a file that is
// gone is waited for, said once.
TEST_F(WatchTest, DamagedOrGoneFilesAreSaidAndWaitedFor) {
    TRunningExporter watch(Watching());
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    std::vector<std::uint8_t> damaged = test::WritePsd(Poster(93));
    damaged.resize(damaged.size() / 2); // into the channel data
    RenameOver(psd, damaged);
    ASSERT_TRUE(TRunningExporter::WaitFor([&] { return Contains(watch.Err(), "damaged or truncated"); }));

    std::filesystem::remove(psd);
    ASSERT_TRUE(
        TRunningExporter::WaitFor([&] { return Contains(watch.Err(), "waiting for it to come back"); }));
    LetItSettle();
    RenameOver(psd, test::WritePsd(Poster(94)));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    const std::string err = watch.Said();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// A layer renamed since the last export: its old PNG is named as no longer exported, and kept.
TEST_F(WatchTest, PngsNoLongerExportedAreNamedAndKept) {
    TRunningExporter watch(Watching());
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    RenameOver(psd, test::WritePsd(Poster(200, "Badge")));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), "; no longer exported: poster_Logo(12,30).png\n")) << watch.Out();
    EXPECT_TRUE(test::FileExists(dir / "poster_Logo(12,30).png"));
    EXPECT_TRUE(test::FileExists(dir / "poster_Badge(12,30).png"));
    const nlohmann::json document = nlohmann::json::parse(test::ReadText(report))["documents"][0];
    EXPECT_EQ(document["no_longer_exported"],
              nlohmann::json::parse(R"([{"file": "poster_Logo(12,30).png"}])"));
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// Where folders cannot be watched, the files are looked at from time to time instead: that is
// said once, each save (in place, renamed over) is exported once, and a file gone is waited for.
TEST_F(WatchTest, WithoutFolderWatchingTheFilesAreLookedAt) {
    ASSERT_EQ(::setenv("PSDKVX_NO_FOLDER_CHANGES", "1", 1), 0);
    TRunningExporter watch(Watching());
    ::unsetenv("PSDKVX_NO_FOLDER_CHANGES");
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    EXPECT_EQ(watch.Err(), "psdkvx-export: cannot watch folders for changes (turned off by "
                           "PSDKVX_NO_FOLDER_CHANGES); looking at the files every 50 ms instead\n");

    test::WriteFileBytes(psd, test::WritePsd(Poster(95)));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), "3 PNG files, 1 changed")) << watch.Out();
    RenameOver(psd, test::WritePsd(Poster(96)));
    ASSERT_TRUE(watch.WaitForLines(3)) << watch.Err();
    LetItSettle();
    EXPECT_EQ(watch.Lines(), 3u) << watch.Out();
    auto loaded = test::LoadTestDocument(dir / "check.psd", Poster(96));
    EXPECT_EQ(test::ComparePngWithImage(dir / "poster_Logo(12,30).png", *loaded.document->Layers[2].Image),
              "");

    std::filesystem::remove(psd);
    ASSERT_TRUE(
        TRunningExporter::WaitFor([&] { return Contains(watch.Err(), "waiting for it to come back"); }));
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// Once the first exports are done the watch says, once, what it watches and how to stop it;
// --quiet leaves that out too.
TEST_F(WatchTest, SaysOnceWhatItWatches) {
    const std::string other = dir / "other.psd";
    test::WriteFileBytes(other, test::WritePsd(Poster()));
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", psd, other});
    ASSERT_TRUE(TRunningExporter::WaitFor([&] { return Contains(watch.Out(), "Ctrl+C"); })) << watch.Err();
    test::WriteFileBytes(psd, test::WritePsd(Poster(97)));
    ASSERT_TRUE(watch.WaitForLines(3)) << watch.Err();
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> all;
        std::istringstream out(watch.Out());
        for (std::string line; std::getline(out, line);)
            all.push_back(line.substr(line.find(' ') + 1)); // after the time of day
        return all;
    }();
    ASSERT_EQ(lines.size(), 4u) << watch.Out();
    EXPECT_EQ(lines[2], "watching 2 files; Ctrl+C to stop");
    EXPECT_TRUE(Contains(lines[3], psd + ": wrote ")) << lines[3];

    TRunningExporter quiet({"--watch", "--yes", "--quiet", "--settle", "100", psd});
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(quiet.Stop(SIGINT), 0);
    EXPECT_EQ(quiet.Out(), "");
}

// An export that failed for a reason outside the PSD (here its output folder cannot be made) is
// tried again a few seconds later, without another save of the PSD, and said once.
TEST_F(WatchTest, AnExportTheDiskRefusedIsTriedAgain) {
    const std::string blocked = dir / "blocked";
    test::WriteText(blocked, "in the way");
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", "--output", blocked + "/assets", psd});
    ASSERT_TRUE(TRunningExporter::WaitFor([&] { return Contains(watch.Err(), "trying again"); }))
        << watch.Err();
    EXPECT_EQ(watch.Lines(), 0u) << watch.Out();
    std::this_thread::sleep_for(2500ms); // a failed retry or two, not said again
    std::filesystem::remove(blocked);
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), ": wrote " + blocked + "/assets/poster.KVX and 3 PNG files"))
        << watch.Out();
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    EXPECT_EQ(watch.Said(),
              psd + ": " + blocked + ": cannot make this folder (a file has its name)\n" + psd +
                  ": trying again in a few seconds, then less often, until it can be written or the "
                  "file changes\n");
}

// The watch follows the path it was given: when its folder is removed, or renamed away, and
// a folder of that name comes with the file in it, that file is exported; what becomes of the
// folder renamed away is no longer watched.
TEST(WatchFolders, AFolderRemovedOrReplacedIsFollowedByThePath) {
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "renamed away" : "removed");
        test::TTempDir dir;
        const std::string folder = dir / "art";
        std::filesystem::create_directory(folder);
        const std::string psd = folder + "/poster.psd";
        test::WriteFileBytes(psd, test::WritePsd(Poster()));
        TRunningExporter watch({"--watch", "--yes", "--settle", "100", psd});
        ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();

        if (renamed)
            std::filesystem::rename(folder, dir / "old");
        else
            std::filesystem::remove_all(folder);
        ASSERT_TRUE(TRunningExporter::WaitFor([&] {
            return Contains(watch.Err(), "waiting for it to come back");
        })) << watch.Err();
        std::filesystem::create_directory(folder);
        RenameOver(psd, test::WritePsd(Poster(90)));
        ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
        auto loaded = test::LoadTestDocument(dir / "check.psd", Poster(90));
        EXPECT_EQ(
            test::ComparePngWithImage(folder + "/poster_Logo(12,30).png", *loaded.document->Layers[2].Image),
            "");
        if (renamed) {
            RenameOver(dir / "old/poster.psd", test::WritePsd(Poster(91)));
            LetItSettleLong();
            EXPECT_EQ(watch.Lines(), 2u) << watch.Out();
        }
        EXPECT_EQ(watch.Stop(SIGINT), 0);
    }
}

// Two files of one folder named in two spellings of it: a change of either is exported.
TEST(WatchFolders, TwoSpellingsOfOneFolder) {
    test::TTempDir dir;
    const std::string a = dir / "a.psd", b = dir.Path() + "/./b.psd";
    test::WriteFileBytes(a, test::WritePsd(Poster()));
    test::WriteFileBytes(b, test::WritePsd(Poster()));
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", a, b});
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    RenameOver(a, test::WritePsd(Poster(90)));
    ASSERT_TRUE(watch.WaitForLines(3)) << watch.Err();
    EXPECT_TRUE(Contains(watch.Out(), " " + a + ": wrote ")) << watch.Out();
    RenameOver(b, test::WritePsd(Poster(91)));
    ASSERT_TRUE(watch.WaitForLines(4)) << watch.Err();
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    const std::string out = watch.Out();
    auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(" " + a + ": wrote "), 2u) << out;
    EXPECT_EQ(count(" " + b + ": wrote "), 2u) << out;
}

// A PSD given as a symbolic link is watched through it: a save of the file it leads to, in
// its own folder, is exported beside the link.
TEST(WatchFolders, ALinkIsWatchedWithTheFileItLeadsTo) {
    test::TTempDir dir;
    std::filesystem::create_directory(dir / "src");
    std::filesystem::create_directory(dir / "out");
    test::WriteFileBytes(dir / "src/poster.psd", test::WritePsd(Poster()));
    std::filesystem::create_symlink("../src/poster.psd", dir / "out/poster.psd");
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", dir / "out/poster.psd"});
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    RenameOver(dir / "src/poster.psd", test::WritePsd(Poster(90)));
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    auto loaded = test::LoadTestDocument(dir / "check.psd", Poster(90));
    EXPECT_EQ(
        test::ComparePngWithImage(dir / "out/poster_Logo(12,30).png", *loaded.document->Layers[2].Image), "");
    EXPECT_EQ(watch.Stop(SIGINT), 0);
    EXPECT_EQ(watch.Said(), "");
}

// A document whose PNG files take a while: several large layers of noise.
TTestDocument Slow(unsigned seed = 7, int layers = 6) {
    std::mt19937 random(seed);
    TTestDocument doc;
    doc.width = doc.height = 1200;
    for (int i = 0; i < layers; ++i) {
        TTestLayer layer = TTestLayer::Solid("Noise" + std::to_string(i), 0, 0, 1200, 1200, 0, 0, 0);
        for (test::TTestChannel& channel : layer.channels)
            for (std::uint8_t& sample : channel.samples)
                sample = static_cast<std::uint8_t>(random());
        doc.layers.push_back(std::move(layer));
    }
    return doc;
}

// Writes bytes over the file: in place, as programs that write over their own file do, or cut
// short first and written a piece at a time.
void WriteOver(const std::string& path, const std::vector<std::uint8_t>& bytes, bool cutShort) {
    const int fd = ::open(path.c_str(), O_WRONLY | (cutShort ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    const std::size_t piece = cutShort ? bytes.size() / 4 + 1 : bytes.size();
    for (std::size_t done = 0; done < bytes.size(); done += piece) {
        const std::size_t n = std::min(piece, bytes.size() - done);
        ASSERT_EQ(::write(fd, bytes.data() + done, n), static_cast<ssize_t>(n));
        if (cutShort) std::this_thread::sleep_for(20ms);
    }
    ::close(fd);
}

// The bytes of every PNG in the folder, by name.
std::map<std::string, std::string> Pngs(const std::string& folder) {
    std::map<std::string, std::string> pngs;
    for (const std::string& name : test::FolderEntries(folder))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png")
            pngs[name] = test::ReadText(std::filesystem::path(folder) / name);
    return pngs;
}

// The PNGs a plain export of these bytes gives, named as they would be beside `name`.
std::map<std::string, std::string> FreshExport(const std::vector<std::uint8_t>& bytes,
                                               const std::string& name) {
    test::TTempDir dir;
    test::WriteFileBytes(dir / name, bytes);
    EXPECT_EQ(test::Export({"--yes", dir / name}).status, 0);
    return Pngs(dir.Path());
}

// The document is written again while a re-export reads it, then once more: the export that read two versions
// puts none of its PNGs in place and is made again once the file is quiet, whole, so that the PNGs are those
// of the file as it ends, and a file cut short meanwhile is not reported as one that cannot be opened.
TEST(WatchChangingFile, WhatIsExportedIsWhatTheFileHolds) {
    const std::vector<std::uint8_t> a = test::WritePsd(Slow(1, 3)), b = test::WritePsd(Slow(2, 3)),
                                    c = test::WritePsd(Slow(3, 3));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), c.size());
    const auto finalPngs = FreshExport(b, "big.psd");
    ASSERT_EQ(finalPngs.size(), 3u);
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "cut short and written again" : "written in place");
        test::TTempDir dir;
        const std::string psd = dir / "big.psd";
        test::WriteFileBytes(psd, a);
        TRunningExporter watch({"--watch", "--yes", "--settle", "200", "--jobs", "1", psd});
        ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
        // Whether the PNG of layer i was put in place since Replaced(i) was last asked.
        std::map<int, ino_t> seen;
        auto replaced = [&](int i) {
            struct stat now {};
            const std::string png = dir / ("big_Noise" + std::to_string(i) + "(0,0).png");
            const bool changed = ::stat(png.c_str(), &now) == 0 && seen[i] != 0 && now.st_ino != seen[i];
            seen[i] = now.st_ino;
            return changed;
        };
        replaced(0);
        replaced(1);

        WriteOver(psd, b, false);
        // The re-export is under way once its first PNG is in place; the file is written while
        // it reads the next layer, and written again once that layer's PNG is in place (or, its
        // export refused, once the export tried again put it there).
        ASSERT_TRUE(TRunningExporter::WaitFor([&] { return replaced(0); }));
        WriteOver(psd, c, cutShort);
        ASSERT_TRUE(TRunningExporter::WaitFor([&] { return replaced(1); }));
        WriteOver(psd, b, false);

        EXPECT_TRUE(TRunningExporter::WaitFor([&] { return Pngs(dir.Path()) == finalPngs; }))
            << "the PNGs are not those of the file as it ended";
        LetItSettleLong();
        EXPECT_EQ(Pngs(dir.Path()), finalPngs);
        EXPECT_EQ(watch.Stop(SIGINT), 0);
        EXPECT_FALSE(Contains(watch.Err(), "the file cannot be read")) << watch.Err();
        EXPECT_EQ(watch.Said(), "") << "a state in between was reported";
        EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
    }
}

// While a re-export keeps the watch busy, thousands of files are made and removed in the
// folder, more changes than the system keeps, and then another watched file is saved: its
// change is lost with the others, so the watch looks at every file again and exports it.
TEST(WatchChangingFile, ASaveLostToAnOverflowIsExported) {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    std::size_t queued = 0;
    if (!(limit >> queued) || queued > 200000)
        GTEST_SKIP() << "the system keeps too many changes to overflow";
    test::TTempDir dir;
    const std::string big = dir / "big.psd", psd = dir / "poster.psd";
    test::WriteFileBytes(big, test::WritePsd(Slow(1, 8)));
    test::WriteFileBytes(psd, test::WritePsd(Poster()));
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", "--jobs", "1", big, psd});
    ASSERT_TRUE(watch.WaitForLines(2)) << watch.Err();
    const std::string first = dir / "big_Noise0(0,0).png";
    struct stat before {};
    ASSERT_EQ(::stat(first.c_str(), &before), 0);
    WriteOver(big, test::WritePsd(Slow(2, 8)), false);
    ASSERT_TRUE(TRunningExporter::WaitFor([&] {
        struct stat now {};
        return ::stat(first.c_str(), &now) == 0 && now.st_ino != before.st_ino;
    }));
    for (std::size_t i = 0; i < queued; ++i) {
        const std::string path = dir / ("many" + std::to_string(i));
        std::ofstream(path) << "x";
        std::filesystem::remove(path);
    }
    RenameOver(psd, test::WritePsd(Poster(90)));
    // (Eight large layers keep the re-export busy well past the burst: had it ended first,
    // nothing would have overflowed, and the save would be exported all the same.)
    ASSERT_TRUE(watch.WaitForLines(4)) << watch.Out() << watch.Err();
    auto loaded = test::LoadTestDocument(dir / "check.psd", Poster(90));
    EXPECT_EQ(test::ComparePngWithImage(dir / "poster_Logo(12,30).png", *loaded.document->Layers[2].Image),
              "");
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// Interrupted in the middle of writing, the exporter stops as a cancelled save does: the PNG
// files being written are completed, no later one starts, no temporary file stays; a plain run
// then ends with the status of an interrupted program, a watch with 0. Killed, it cannot clean
// up, and on Linux leaves no temporary file either: they have no name until they are complete.
TEST(ExportInterrupt, StopsAsACancelledSaveDoes) {
    const std::vector<std::uint8_t> bytes = test::WritePsd(Slow());
    struct Case {
        bool watch;
        int signal, status;
    } cases[] = {{false, SIGTERM, 143}, {false, SIGINT, 130}, {true, SIGINT, 0}, {false, SIGKILL, 137}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.watch ? "--watch" : "plain") << ", signal " << c.signal);
        test::TTempDir dir;
        const std::string psd = dir / "slow.psd";
        test::WriteFileBytes(psd, bytes);
        std::vector<std::string> arguments = {"--yes", "--jobs", "2", psd};
        if (c.watch) arguments.insert(arguments.begin(), "--watch");
        TRunningExporter run(arguments);
        // Stopped once the first PNG is in place, while the others are being written.
        ASSERT_TRUE(
            TRunningExporter::WaitFor([&] { return test::FileExists(dir / "slow_Noise0(0,0).png"); }));
        EXPECT_EQ(run.Stop(c.signal), c.status) << run.Err();
        // Where files cannot be made without a name (the plain POSIX half), a killed export
        // leaves those it was writing, and the next export of the document removes them.
        const bool leavesFiles = c.signal == SIGKILL && !kUnnamedFiles;
        if (!leavesFiles) {
            EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
        }
        int pngs = 0;
        for (const std::string& name : test::FolderEntries(dir.Path())) {
            if (name.size() < 4 || name.substr(name.size() - 4) != ".png") continue;
            ++pngs;
            EXPECT_EQ(test::DecodeWithLibpng(test::ReadFileBytes(dir / name)).error, "") << name;
        }
        EXPECT_LT(pngs, 6) << "nothing was stopped";
        EXPECT_FALSE(test::FileExists(dir / "slow.KVX"))
            << "a project file names PNG files that are not there";
        if (c.signal != SIGKILL) {
            EXPECT_TRUE(
                Contains(run.Err(), psd + ": stopped: " + std::to_string(pngs) +
                                        " of 6 PNG files written; the project file was not changed\n"))
                << run.Err();
        }
        if (leavesFiles) {
            // An empty one made seconds ago could be a running export's that is about to lock
            // it, and is left alone: these are made older.
            for (const std::string& name : test::FolderEntries(dir.Path()))
                if (name.rfind(".psdkvx-", 0) == 0)
                    std::filesystem::last_write_time(
                        dir / name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
            EXPECT_EQ(test::Export({"--yes", "--quiet", psd}).status, 0);
            EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
        }
    }
}

// A re-export under --watch that is interrupted while its PNG files are written: the report
// says it was stopped (not what the export before it did), the line says what it left, and the
// project file is still the one the export before wrote.
TEST(ExportInterrupt, AStoppedReExportIsWhatTheReportSays) {
    test::TTempDir dir;
    const std::string psd = dir / "slow.psd", report = dir / "report.json", kvx = dir / "slow.KVX";
    test::WriteFileBytes(psd, test::WritePsd(Slow(1, 1)));
    TRunningExporter watch({"--watch", "--yes", "--settle", "100", "--jobs", "2", "--report", report, psd});
    ASSERT_TRUE(watch.WaitForLines(1)) << watch.Err();
    const std::string before = test::ReadText(kvx);
    ASSERT_EQ(nlohmann::json::parse(test::ReadText(report))["documents"][0]["outcome"], "exported");

    RenameOver(psd, test::WritePsd(Slow(2, 6)));
    ASSERT_TRUE(TRunningExporter::WaitFor([&] { return test::FileExists(dir / "slow_Noise1(0,0).png"); }));
    EXPECT_EQ(watch.Stop(SIGINT), 0) << watch.Err();
    int pngs = 0;
    for (const std::string& name : test::FolderEntries(dir.Path()))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png") ++pngs;
    ASSERT_LT(pngs, 6) << "nothing was stopped";
    EXPECT_EQ(test::ReadText(kvx), before);
    const nlohmann::json document = nlohmann::json::parse(test::ReadText(report))["documents"][0];
    EXPECT_EQ(document["outcome"], "stopped");
    // The PNG files of the stopped export that were put in place, the first of which the export
    // before wrote too.
    EXPECT_EQ(document["png_files"], pngs);
    EXPECT_TRUE(Contains(watch.Err(), psd + ": stopped: " + std::to_string(pngs) +
                                          " of 6 PNG files written; the project file was not changed\n"))
        << watch.Err();
    EXPECT_TRUE(NoTemporaryFiles(dir.Path()));
}

} // namespace
} // namespace psdkvx
