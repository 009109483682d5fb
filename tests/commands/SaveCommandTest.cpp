#include "commands/SaveCommand.h"
#include "platform/TestHooks.h"

#include "commands/GridTexts.h"
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "commands/TestFiles.h"
#include "image/PngWriter.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/posix/ModifiedTime.h"
#include "psd/ByteSource.h"
#include "psd/PSDErrors.h"
#include "support/TestLocale.h"
#include "toolkit/ByteSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

struct StartedProgram {
    std::string program;
    std::vector<std::string> arguments;
    bool everyFileComplete; // every PNG and the project file were on disk when it started
};

class SaveCommandTest : public ::testing::Test {
  protected:
    void Load(std::vector<TTestLayer> layers) {
        TTestDocument doc;
        doc.layers = std::move(layers);
        loaded = test::LoadTestDocument(psd, doc);
        ASSERT_TRUE(loaded.Saveable());
    }
    TDocument& Document() { return *loaded.document; }
    std::string Png(int r) { return LayerFileName(PngBaseName(psd), Document().Layers[r]); }
    std::vector<std::string> ExpectedPngs() {
        std::vector<std::string> pngs;
        for (int r = 1; r <= Document().LayerCount; ++r)
            if (IsExportedLayer(Document().Layers[r])) pngs.push_back(Png(r));
        return pngs;
    }

    TSaveOptions Callbacks() {
        TSaveOptions callbacks;
        callbacks.OptimizerFolder = dir / "tools";
        callbacks.StartProgram = [this](const std::string& program,
                                        const std::vector<std::string>& arguments) {
            bool complete = test::FileExists(kvx);
            for (const auto& png : ExpectedPngs())
                complete = complete && test::FileExists(png);
            started.push_back({program, arguments, complete});
            return true;
        };
        return callbacks;
    }
    TSaveOutcome Save(bool optimize) {
        TSaveOptions callbacks = Callbacks();
        callbacks.Jobs = jobs;
        callbacks.Optimize = optimize;
        return test::SaveOrThrow(Document(), callbacks);
    }

    test::TTempDir dir;
    std::string psd = dir / "poster.psd";
    std::string kvx = dir / "poster.KVX";
    test::TLoadedDocument loaded;
    unsigned jobs = 0; // threads writing PNGs; 0: one per processor
    std::vector<StartedProgram> started;
};

TEST_F(SaveCommandTest, WritesProjectAndPngsThenStartsTheOptimizer) {
    Load({TTestLayer::Solid("Paper", 0, 0, 37, 19, 250, 240, 230),
          test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 5, 5, 0, 0, 0)),
          TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0, test::TChannelCoding::PackBits),
          TTestLayer::Solid("Half", -3, -4, 9, 9, 1, 2, 3, 128)});
    EXPECT_EQ(Save(true), TSaveOutcome::Saved);
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));

    const std::vector<std::string> pngs = {dir / "poster_Paper(0,0).png", dir / "poster_Logo(12,30).png",
                                           dir / "poster_Half(-3,-4).png"};
    EXPECT_EQ(ExpectedPngs(), pngs);
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"poster.KVX", "poster.psd", "poster_Half(-3,-4).png",
                                        "poster_Logo(12,30).png", "poster_Paper(0,0).png"}));
    const int rows[] = {1, 3, 4};
    for (int i = 0; i < 3; ++i) {
        const TPNGObject& image = *Document().Layers[rows[i]].Image;
        // Written at the save's level, 9, as one stream (the layers are small).
        TMemorySink atLevel9;
        WritePng(image, 9, atLevel9, 1);
        EXPECT_EQ(test::ReadFileBytes(pngs[i]), atLevel9.bytes);
        EXPECT_EQ(test::ComparePngWithImage(pngs[i], image), "");
        if (test::HavePngcheck()) {
            EXPECT_EQ(test::Pngcheck(pngs[i]), "");
        }
    }

    // RGB gets /c2, RGBA (a fully transparent pixel) /c6, in table order, after every file.
    const std::string program = dir / "tools/pngout.exe";
    ASSERT_EQ(started.size(), 3u);
    const char* options[] = {"/c2", "/c6", "/c2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(started[i].program, program);
        EXPECT_EQ(started[i].arguments, (std::vector<std::string>{pngs[i], options[i]}));
        EXPECT_TRUE(started[i].everyFileComplete);
    }
}

TEST_F(SaveCommandTest, WithoutOptimizationNothingIsStarted) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    EXPECT_EQ(Save(false), TSaveOutcome::Saved);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(test::FileExists(Png(1)));
}

TEST_F(SaveCommandTest, NoExportedLayerStillWritesTheProject) {
    Load({test::Hidden(TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)),
          TTestLayer::Solid("Empty", 0, 0, 0, 0, 0, 0, 0), TTestLayer::GroupFolder("G")});
    EXPECT_EQ(Save(true), TSaveOutcome::Saved);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.KVX", "poster.psd"}));
}

// The question before an existing project file is replaced is the caller's; the save itself
// replaces it, and every PNG, without asking.
TEST_F(SaveCommandTest, AnExistingProjectFileIsToldAndReplaced) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    EXPECT_FALSE(ProjectFileExists(Document()));
    test::WriteText(kvx, "old");
    EXPECT_TRUE(ProjectFileExists(Document()));
    EXPECT_EQ(Save(false), TSaveOutcome::Saved);
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));
    EXPECT_TRUE(test::FileExists(Png(1)));

    // Saving again rewrites the PNG.
    test::WriteText(Png(1), "stale");
    EXPECT_EQ(Save(false), TSaveOutcome::Saved);
    EXPECT_EQ(test::ComparePngWithImage(Png(1), *Document().Layers[1].Image), "");
}

TEST_F(SaveCommandTest, WriteProtectedPngStopsTheCommand) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1), TTestLayer::Solid("B", 0, 0, 2, 2, 1, 1, 1),
          TTestLayer::Solid("C", 0, 0, 2, 2, 1, 1, 1)});
    test::WriteText(Png(2), "protected");
    ASSERT_EQ(::chmod(Png(2).c_str(), 0444), 0);
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        jobs = threads;
        std::filesystem::remove(Png(1));
        try {
            Save(true);
            FAIL() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + Png(2));
        }
        EXPECT_FALSE(test::FileExists(kvx)) << "a project file names PNGs the save did not write";
        EXPECT_EQ(test::ComparePngWithImage(Png(1), *Document().Layers[1].Image), "");
        EXPECT_EQ(test::ReadText(Png(2)), "protected");
        EXPECT_FALSE(test::FileExists(Png(3)));
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(test::FolderEntries(dir.Path()).size(), 3u); // no temporary file left behind
    }
}

// A PNG that cannot be written in the middle of the file order (a write-protected file of
// that name, or a folder) stops the save there on any number of threads: the PNGs before it
// are complete and in place, none after it ever appears, no temporary file stays, no project
// file names the PNGs that are missing, and no optimizer starts. Threads that run ahead of the failing file
// would show only now and then, so each case is repeated.
TEST_F(SaveCommandTest, APngThatCannotBeWrittenStopsTheSaveThereOnAnyThreadCount) {
    std::vector<TTestLayer> layers;
    for (int i = 0; i < 10; ++i)
        layers.push_back(TTestLayer::Solid("L" + std::to_string(i), i, 0, 24 + i, 16,
                                           static_cast<std::uint8_t>(i), 40, 200, std::uint8_t{128}));
    Load(layers);
    const std::vector<int> exported = ExportedLayers(Document());
    ASSERT_EQ(exported.size(), 10u);
    constexpr std::size_t kFailing = 3; // the 4th PNG
    const std::string blocked = Png(exported[kFailing]);

    for (bool folder : {false, true}) {
        if (folder) {
            ::chmod(blocked.c_str(), 0644);
            std::filesystem::remove(blocked);
            ASSERT_TRUE(std::filesystem::create_directory(blocked));
        } else {
            test::WriteText(blocked, "protected");
            ASSERT_EQ(::chmod(blocked.c_str(), 0444), 0);
        }
        std::vector<std::string> expectedEntries = {"poster.psd"};
        for (std::size_t i = 0; i <= kFailing; ++i)
            expectedEntries.push_back(ExtractFileName(Png(exported[i])));
        std::sort(expectedEntries.begin(), expectedEntries.end());

        for (unsigned threads : {2u, 4u}) {
            for (int run = 0; run < 30; ++run) {
                SCOPED_TRACE(testing::Message() << (folder ? "folder" : "write-protected file") << ", "
                                                << threads << " threads, run " << run);
                for (std::size_t i = 0; i < exported.size(); ++i)
                    if (i != kFailing) std::filesystem::remove(Png(exported[i]));
                TSaveOptions callbacks = Callbacks();
                callbacks.Jobs = threads;
                callbacks.Optimize = true;
                std::vector<int> written; // the calls never overlap
                callbacks.PngWritten = [&](const TPngWritten& png) { written.push_back(png.Png.Layer); };
                const TSaveResult result = SaveDocument(Document(), callbacks);
                ASSERT_EQ(result.Outcome, TSaveOutcome::Failed);
                try {
                    std::rethrow_exception(result.Error);
                } catch (const EFCreateError& e) {
                    EXPECT_EQ(std::string(e.what()), "Cannot create file " + blocked);
                }
                EXPECT_EQ(WhatWasWritten(result),
                          "3 of 10 PNG files written; the project file was not changed");
                ASSERT_EQ(test::FolderEntries(dir.Path()), expectedEntries)
                    << "a later PNG or a temporary file appeared";
                for (std::size_t i = 0; i < kFailing; ++i)
                    EXPECT_EQ(
                        test::ComparePngWithImage(Png(exported[i]), *Document().Layers[exported[i]].Image),
                        "");
                EXPECT_EQ(written, std::vector<int>(exported.begin(), exported.begin() + kFailing))
                    << "told of the PNGs before the failing one, in file order";
                EXPECT_TRUE(started.empty());
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(SaveCommandTest, FailedSaveKeepsTheExistingProjectFile) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    test::WriteText(kvx, "old project");

    // The project file cannot be replaced ...
    ASSERT_EQ(::chmod(kvx.c_str(), 0444), 0);
    EXPECT_THROW(Save(true), EInOutError);
    EXPECT_EQ(test::ReadText(kvx), "old project");
    ASSERT_EQ(::chmod(kvx.c_str(), 0644), 0);

    // ... or the disk fills up while it is written.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        Save(true);
    } catch (const EInOutError& e) {
        error = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, kvx + ": Disk full");
    EXPECT_EQ(test::ReadText(kvx), "old project");
    EXPECT_FALSE(test::FileExists(Png(1)));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.KVX", "poster.psd"}));
}

TEST_F(SaveCommandTest, FolderNamedLikeTheProjectFileIsNoProjectFile) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    ASSERT_TRUE(std::filesystem::create_directory(kvx));
    EXPECT_FALSE(ProjectFileExists(Document()));
    EXPECT_THROW(Save(false), EInOutError);
    EXPECT_TRUE(std::filesystem::is_directory(kvx));
}

TEST_F(SaveCommandTest, MissingOptimizerIsNoError) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    TSaveOptions callbacks;
    callbacks.OptimizerFolder = dir / "nowhere";
    callbacks.Optimize = true;
    EXPECT_EQ(test::SaveOrThrow(Document(), callbacks), TSaveOutcome::Saved);
    EXPECT_TRUE(test::FileExists(Png(1)));
}

TEST_F(SaveCommandTest, PngWrittenTellsOfEachPngOnceWhateverTheThreads) {
    Load({TTestLayer::Solid("Paper", 0, 0, 300, 200, 250, 240, 230),
          test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 5, 5, 0, 0, 0)),
          TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0, test::TChannelCoding::PackBits),
          TTestLayer::Solid("Half", -3, -4, 9, 9, 1, 2, 3, 128)});
    ASSERT_EQ(ExportedLayers(Document()), (std::vector<int>{1, 3, 4}));
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        TSaveOptions callbacks = Callbacks();
        callbacks.Jobs = threads;
        std::vector<TPngWritten> written; // the calls never overlap
        callbacks.PngWritten = [&](const TPngWritten& png) {
            EXPECT_TRUE(test::FileExists(*png.Png.Path)) << "told before the file is in place";
            written.push_back(png);
        };
        const TSaveResult result = SaveDocument(Document(), callbacks);
        ASSERT_EQ(result.Outcome, TSaveOutcome::Saved);

        ASSERT_EQ(written.size(), 3u); // in file order
        EXPECT_EQ(result.Written.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            const int r = ExportedLayers(Document())[i];
            EXPECT_EQ(written[i].Png.Layer, r);
            EXPECT_EQ(written[i].Png.Path, Png(r));
            EXPECT_EQ(written[i].Png.FileName(), ExtractFileName(Png(r)));
            EXPECT_EQ(written[i].Png.IsTransparent(), Document().Layers[r].Image->IsTransparent());
            EXPECT_EQ(written[i].Bytes, std::filesystem::file_size(Png(r)));
        }
    }
}

// A stop asked for while the PNGs are written: the PNGs started before it are complete, no later
// one is started, nothing half-written stays, the project file there before stays byte for byte
// (none stays none), no optimizer starts, and the result says what was written.
TEST_F(SaveCommandTest, StopRequestedEndsTheSaveWithTheStartedPngsComplete) {
    // A small PNG first: put in place at once, it lets a stop that waits for it come early.
    Load({TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0, test::TChannelCoding::PackBits),
          test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 5, 5, 0, 0, 0)),
          TTestLayer::Solid("Paper", 0, 0, 300, 200, 250, 240, 230),
          TTestLayer::Solid("Half", -3, -4, 9, 9, 1, 2, 3, 128),
          TTestLayer::Solid("Last", 1, 1, 3, 3, 9, 9, 9)});
    const std::vector<int> exported = ExportedLayers(Document());

    // When the stop comes: after a number of PNGs were started, or as soon as one is complete
    // and in place (as a Cancel button pressed then would); with two threads a second may have
    // been started.
    enum class TWhen { AfterStarts, AfterFirstWritten };
    struct Case {
        unsigned threads;
        TWhen when;
        int starts;
    } cases[] = {{1, TWhen::AfterStarts, 0},      {1, TWhen::AfterStarts, 1},
                 {2, TWhen::AfterStarts, 0},      {2, TWhen::AfterStarts, 1},
                 {2, TWhen::AfterStarts, 2},      {1, TWhen::AfterFirstWritten, 0},
                 {2, TWhen::AfterFirstWritten, 0}};
    for (const bool projectBefore : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.threads << " threads, case " << static_cast<int>(c.when) << "/" << c.starts
                         << (projectBefore ? ", a project file there" : ""));
            for (int r : exported)
                std::filesystem::remove(Png(r));
            if (projectBefore) test::WriteText(kvx, "[Project]\r\nthe save before\r\n");
            started.clear();

            std::atomic<int> writtenCount{0};
            std::vector<bool> answers; // asked one call at a time
            std::vector<int> written;  // the calls never overlap
            TSaveOptions callbacks = Callbacks();
            callbacks.Jobs = c.threads;
            callbacks.Optimize = true;
            callbacks.StopRequested = [&] {
                const bool stop = c.when == TWhen::AfterStarts ? static_cast<int>(answers.size()) >= c.starts
                                                               : writtenCount.load() >= 1;
                answers.push_back(stop);
                return stop;
            };
            callbacks.PngWritten = [&](const TPngWritten& png) {
                written.push_back(png.Png.Layer);
                ++writtenCount;
            };
            const TSaveResult result = SaveDocument(Document(), callbacks);
            EXPECT_EQ(result.Outcome, TSaveOutcome::Stopped);

            // Asked before each PNG until the first yes, never after it.
            ASSERT_FALSE(answers.empty());
            EXPECT_TRUE(answers.back());
            const auto begun = static_cast<std::size_t>(std::count(answers.begin(), answers.end(), false));
            EXPECT_EQ(begun + 1, answers.size());
            if (c.when == TWhen::AfterStarts) {
                EXPECT_EQ(begun, static_cast<std::size_t>(c.starts));
            } else if (c.threads == 1) {
                EXPECT_EQ(begun, 1u); // the stop comes before the second PNG is asked for
            }
            ASSERT_LT(begun, exported.size());

            // The PNGs begun are the first ones in file order, each complete and told of in that
            // order; no later one exists.
            EXPECT_EQ(written,
                      std::vector<int>(exported.begin(), exported.begin() + static_cast<long>(begun)));
            EXPECT_EQ(WhatWasWritten(result), std::to_string(begun) +
                                                  " of 4 PNG files written; the project file "
                                                  "was not changed");
            std::vector<std::string> entries = {"poster.psd"};
            if (projectBefore) entries.push_back("poster.KVX");
            for (std::size_t i = 0; i < exported.size(); ++i) {
                const int r = exported[i];
                if (i < begun) {
                    entries.push_back(ExtractFileName(Png(r)));
                    EXPECT_EQ(test::ComparePngWithImage(Png(r), *Document().Layers[r].Image), "");
                    if (test::HavePngcheck()) {
                        EXPECT_EQ(test::Pngcheck(Png(r)), "");
                    }
                } else {
                    EXPECT_FALSE(test::FileExists(Png(r))) << r;
                }
            }
            std::sort(entries.begin(), entries.end());
            EXPECT_EQ(test::FolderEntries(dir.Path()), entries) << "no temporary file may stay";
            if (projectBefore) {
                EXPECT_EQ(test::ReadText(kvx), "[Project]\r\nthe save before\r\n");
            }
            EXPECT_TRUE(started.empty());
        }
    }
}

// A file's identity and time: what tools that watch files, and version control, look at.
struct TFileStamp {
    ino_t inode = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp Stamp(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, ModifiedNanoseconds(st)};
}

// A save whose bytes equal the files already there leaves them alone: same identity, same
// time, no temporary file; a save that changes one layer replaces exactly its PNG.
TEST_F(SaveCommandTest, UnchangedFilesAreLeftAlone) {
    Load({TTestLayer::Solid("Paper", 0, 0, 37, 19, 250, 240, 230),
          TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0),
          TTestLayer::Solid("Half", 1, 2, 9, 9, 1, 2, 3, 128)});
    TSaveOptions options = Callbacks();
    const TSaveResult first = SaveDocument(Document(), options);
    ASSERT_EQ(first.Outcome, TSaveOutcome::Saved);
    EXPECT_TRUE(first.ProjectFileChanged);
    for (const TPngWritten& png : first.Written)
        EXPECT_TRUE(png.Changed) << png.Png.FileName();

    std::map<std::string, TFileStamp> before;
    for (const std::string& name : test::FolderEntries(dir.Path()))
        before[name] = Stamp(dir / name);
    for (unsigned threads : {1u, 2u}) {
        options.Jobs = threads;
        const TSaveResult again = SaveDocument(Document(), options);
        ASSERT_EQ(again.Outcome, TSaveOutcome::Saved);
        EXPECT_FALSE(again.ProjectFileChanged);
        ASSERT_EQ(again.Written.size(), 3u);
        for (const TPngWritten& png : again.Written) {
            EXPECT_FALSE(png.Changed) << png.Png.FileName();
            EXPECT_EQ(png.Bytes, std::filesystem::file_size(*png.Png.Path));
        }
        std::map<std::string, TFileStamp> after;
        for (const std::string& name : test::FolderEntries(dir.Path()))
            after[name] = Stamp(dir / name);
        EXPECT_EQ(after, before) << "a file was touched, or a temporary file stayed";
    }

    // The logo's pixels change: its PNG alone is replaced.
    TTestDocument changed;
    changed.layers = {TTestLayer::Solid("Paper", 0, 0, 37, 19, 250, 240, 230),
                      TTestLayer::Solid("Logo", 12, 30, 21, 13, 201, 10, 20, 0),
                      TTestLayer::Solid("Half", 1, 2, 9, 9, 1, 2, 3, 128)};
    loaded = test::LoadTestDocument(psd, changed);
    const std::string logo = dir / "poster_Logo(12,30).png";
    const TSaveResult third = SaveDocument(Document(), options);
    ASSERT_EQ(third.Outcome, TSaveOutcome::Saved);
    EXPECT_FALSE(third.ProjectFileChanged);
    ASSERT_EQ(third.Written.size(), 3u);
    EXPECT_FALSE(third.Written[0].Changed);
    EXPECT_TRUE(third.Written[1].Changed);
    EXPECT_FALSE(third.Written[2].Changed);
    for (const auto& [name, stamp] : before) {
        if (name == "poster.psd") continue;
        if (dir / name == logo)
            EXPECT_NE(Stamp(dir / name), stamp) << name;
        else
            EXPECT_EQ(Stamp(dir / name), stamp) << name;
    }
    EXPECT_EQ(test::ComparePngWithImage(logo, *Document().Layers[2].Image), "");
}

// A document larger than what is read whole: its rows are read from the file as its PNGs are
// written.
TTestDocument LargerThanReadWhole(std::uint8_t red) {
    TTestDocument doc;
    doc.width = 1800;
    doc.height = 1700;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 1800, 1700, red, 20, 30),
                  TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0)};
    return doc;
}

// Another program writes the document's file while its PNGs are being written: in place, as
// programs that write over their own file do, or cut short and written again. Rows read then
// could mix two versions and would not be what the load's checksums describe, so no PNG is put
// in place, the save fails saying what happened, and the loaded source tells that the file
// changed.
TEST(SaveChangedDocument, NoPngIsPutInPlaceOnceTheFileChanged) {
    const std::vector<std::uint8_t> first = test::WritePsd(LargerThanReadWhole(1));
    const std::vector<std::uint8_t> second = test::WritePsd(LargerThanReadWhole(2));
    ASSERT_EQ(first.size(), second.size());
    for (const bool cutShort : {false, true}) {
        SCOPED_TRACE(cutShort ? "cut short and written again" : "written in place");
        test::TTempDir dir;
        const std::string psd = dir / "big.psd";
        test::WriteFileBytes(psd, first);
        // An old time, which the rewrite surely moves however coarse the file system's clock.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, psd.c_str(), old, 0), 0);
        TDocument document;
        const TLoadResult loaded =
            LoadDocument(document, psd, {.Pixels = TPixels::OnDemand, .ChecksumChannelData = true});
        ASSERT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
        ASSERT_TRUE(loaded.Source);
        EXPECT_FALSE(loaded.Source->Changed());

        bool written = false;
        TSaveOptions options;
        // Asked before each PNG is started: the first time, another program writes the file.
        options.StopRequested = [&] {
            if (written) return false;
            written = true;
            const int fd = ::open(psd.c_str(), O_WRONLY | (cutShort ? O_TRUNC : 0));
            EXPECT_GE(fd, 0);
            const std::size_t count = cutShort ? second.size() / 2 : second.size();
            EXPECT_EQ(::write(fd, second.data(), count), static_cast<ssize_t>(count));
            ::close(fd);
            return false;
        };
        const TSaveResult saved = SaveDocument(document, options);
        EXPECT_EQ(saved.Outcome, TSaveOutcome::Failed);
        EXPECT_TRUE(saved.Written.empty());
        EXPECT_TRUE(loaded.Source->Changed());
        for (const std::string& name : test::FolderEntries(dir.Path()))
            EXPECT_FALSE(HasExtension(name, ".png")) << name << " was put in place";
        if (!cutShort) {
            try {
                std::rethrow_exception(saved.Error);
            } catch (const EDocumentChanged& error) {
                EXPECT_STREQ(error.what(), "the file changed while it was being exported");
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

// A layer whose stored name is what an old writer kept (its code page, 31 bytes at most) and
// whose Unicode name block holds the text as typed.
TTestLayer UnicodeNamed(const std::string& stored, const std::u16string& typed, int left) {
    TTestLayer layer = TTestLayer::Solid(stored, left, 0, 2, 2, 9, 8, 7);
    layer.blocks.push_back(test::UnicodeNameBlock(typed));
    return layer;
}

TEST_F(SaveCommandTest, UnicodeNamesNameTheGridTheProjectAndThePngs) {
    test::TLocaleGuard locale("C.UTF-8");
    if (!locale.Ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    // The two long names are the same in their first 31 bytes: stored, they would repeat.
    const std::string cut = "Background rainbow with a duck:";
    Load({UnicodeNamed(cut, u"Background rainbow with a duck: first", 0),
          UnicodeNamed(cut, u"Background rainbow with a duck: second", 1),
          UnicodeNamed("\xEF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", u"привет мир", 2),
          UnicodeNamed("\x83\x8C\x83\x43\x83\x84\x81\x5B", u"レイヤー/1", 3), UnicodeNamed("?", u"👽", 4)});
    EXPECT_TRUE(loaded.result.RepeatedLayers.empty());
    const std::vector<std::string> names = {"Background_rainbow_with_a_duck__first",
                                            "Background_rainbow_with_a_duck__second", "привет_мир",
                                            "レイヤー_1", "👽"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(GridRowTexts(Document().Layers[static_cast<int>(i) + 1], Document().Header)[0], names[i]);

    ASSERT_EQ(Save(false), TSaveOutcome::Saved);
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{
                  "poster.KVX", "poster.psd", "poster_Background_rainbow_with_a_duck__first(0,0).png",
                  "poster_Background_rainbow_with_a_duck__second(1,0).png", "poster_привет_мир(2,0).png",
                  "poster_レイヤー_1(3,0).png", "poster_👽(4,0).png"}));
    const std::string project = test::ReadText(kvx);
    EXPECT_NE(project.find("Name3=poster_привет_мир(2,0).png\r\n"), std::string::npos) << project;
    EXPECT_NE(project.find("[Image4]\r\nName=レイヤー_1\r\nFileName=poster_レイヤー_1(3,0).png\r\n"),
              std::string::npos)
        << project;
}

} // namespace
} // namespace psdkvx
