#include "commands/SaveCommand.h"

#include "commands/ProjectFile.h"
#include "commands/TestFiles.h"
#include "image/PngWriter.h"
#include "platform/ByteSink.h"
#include "platform/FileErrors.h"
#include "platform/Process.h"
#include "support/TestLocale.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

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
        ASSERT_TRUE(loaded.state.SaveAvailable);
    }
    TDocument& Document() { return *loaded.document; }
    std::string Png(int r) { return LayerFileName(PngBaseName(psd), Document().Layers[r]); }
    std::vector<std::string> ExpectedPngs() {
        std::vector<std::string> pngs;
        for (int r = 1; r <= Document().LayerCount; ++r)
            if (IsExportedLayer(Document().Layers[r])) pngs.push_back(Png(r));
        return pngs;
    }

    TSaveCallbacks Callbacks() {
        TSaveCallbacks callbacks;
        callbacks.ConfirmOverwrite = [this] {
            ++confirmations;
            return answer;
        };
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
    TSaveResult Save(bool optimize) {
        TSaveCallbacks callbacks = Callbacks();
        callbacks.Jobs = jobs;
        return RunSaveCommand(Document(), loaded.state, optimize, callbacks);
    }

    test::TTempDir dir;
    std::string psd = dir / "poster.psd";
    std::string kvx = dir / "poster.KVX";
    test::TLoadedDocument loaded;
    bool answer = false;
    int confirmations = 0;
    unsigned jobs = 0; // threads writing PNGs; 0: one per processor
    std::vector<StartedProgram> started;
};

TEST_F(SaveCommandTest, WritesProjectAndPngsThenStartsTheOptimizer) {
    Load({TTestLayer::Solid("Paper", 0, 0, 37, 19, 250, 240, 230),
          test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 5, 5, 0, 0, 0)),
          TTestLayer::Solid("Logo", 12, 30, 21, 13, 200, 10, 20, 0, test::TChannelCoding::PackBits),
          TTestLayer::Solid("Half", -3, -4, 9, 9, 1, 2, 3, 128)});
    EXPECT_EQ(Save(true), TSaveResult::Saved);
    EXPECT_TRUE(loaded.state.SaveAvailable);
    EXPECT_EQ(confirmations, 0);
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
    EXPECT_EQ(Save(false), TSaveResult::Saved);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(test::FileExists(Png(1)));
}

TEST_F(SaveCommandTest, NoExportedLayerStillWritesTheProject) {
    Load({test::Hidden(TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)),
          TTestLayer::Solid("Empty", 0, 0, 0, 0, 0, 0, 0), TTestLayer::GroupFolder("G")});
    EXPECT_EQ(Save(true), TSaveResult::Saved);
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.KVX", "poster.psd"}));
}

TEST_F(SaveCommandTest, ExistingProjectFileIsReplacedOnlyAfterYes) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    test::WriteText(kvx, "old");
    answer = false;
    EXPECT_EQ(Save(true), TSaveResult::Declined);
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(loaded.state.SaveAvailable);
    EXPECT_EQ(test::ReadText(kvx), "old");
    EXPECT_FALSE(test::FileExists(Png(1)));
    EXPECT_TRUE(started.empty());

    answer = true;
    EXPECT_EQ(Save(false), TSaveResult::Saved);
    EXPECT_EQ(confirmations, 2);
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));
    EXPECT_TRUE(test::FileExists(Png(1)));

    // Saving again asks again and rewrites the PNG without asking.
    test::WriteText(Png(1), "stale");
    EXPECT_EQ(Save(false), TSaveResult::Saved);
    EXPECT_EQ(confirmations, 3);
    EXPECT_EQ(test::ComparePngWithImage(Png(1), *Document().Layers[1].Image), "");
}

TEST_F(SaveCommandTest, WriteProtectedPngStopsTheCommand) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1), TTestLayer::Solid("B", 0, 0, 2, 2, 1, 1, 1),
          TTestLayer::Solid("C", 0, 0, 2, 2, 1, 1, 1)});
    test::WriteText(Png(2), "protected");
    ASSERT_EQ(::chmod(Png(2).c_str(), 0444), 0);
    // On one thread the layers after the failing one are never started; with more, one that a
    // thread had already taken may be finished (the pool's own tests cover that).
    jobs = 1;
    try {
        Save(true);
        FAIL() << "no error";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + Png(2));
    }
    EXPECT_TRUE(loaded.state.SaveAvailable);
    EXPECT_EQ(test::ReadText(kvx), ProjectFileText(Document()));
    EXPECT_EQ(test::ComparePngWithImage(Png(1), *Document().Layers[1].Image), "");
    EXPECT_EQ(test::ReadText(Png(2)), "protected");
    EXPECT_FALSE(test::FileExists(Png(3)));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(test::FolderEntries(dir.Path()).size(), 4u); // no temporary file left behind
}

TEST_F(SaveCommandTest, FailedSaveKeepsTheExistingProjectFile) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    test::WriteText(kvx, "old project");
    answer = true;

    // The project file cannot be replaced ...
    ASSERT_EQ(::chmod(kvx.c_str(), 0444), 0);
    EXPECT_THROW(Save(true), EInOutError);
    EXPECT_TRUE(loaded.state.SaveAvailable);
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
    EXPECT_EQ(error, "Disk full");
    EXPECT_TRUE(loaded.state.SaveAvailable);
    EXPECT_EQ(test::ReadText(kvx), "old project");
    EXPECT_FALSE(test::FileExists(Png(1)));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.KVX", "poster.psd"}));
}

TEST_F(SaveCommandTest, FolderNamedLikeTheProjectFileIsNoProjectFile) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    ASSERT_TRUE(std::filesystem::create_directory(kvx));
    EXPECT_THROW(Save(false), EInOutError);
    EXPECT_EQ(confirmations, 0);
    EXPECT_TRUE(loaded.state.SaveAvailable);
    EXPECT_TRUE(std::filesystem::is_directory(kvx));
}

TEST_F(SaveCommandTest, MissingOptimizerIsNoError) {
    Load({TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)});
    TSaveCallbacks callbacks;
    callbacks.OptimizerFolder = dir / "nowhere";
    EXPECT_EQ(RunSaveCommand(Document(), loaded.state, true, callbacks), TSaveResult::Saved);
    EXPECT_TRUE(test::FileExists(Png(1)));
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
    EXPECT_TRUE(loaded.messages.empty());
    const std::vector<std::string> names = {"Background_rainbow_with_a_duck__first",
                                            "Background_rainbow_with_a_duck__second", "привет_мир",
                                            "レイヤー_1", "👽"};
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(loaded.grid.Rows[i + 1][0], names[i]);

    ASSERT_EQ(Save(false), TSaveResult::Saved);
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
