// A save that the disk stops at any byte, a save onto a really full file system, and layer
// names that try to leave the PSD's folder: no good file is lost, no half file or temporary
// file stays, and the user gets the error.
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "commands/TestFiles.h"
#include "platform/AtomicFile.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <map>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

// The same layers in two versions that differ in every file the save writes.
TTestDocument Version(std::uint8_t shade) {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Sky", 0, 0, 13, 7, shade, 40, 200),
                  TTestLayer::Solid("Logo", 3, 2, 9, 5, 250, shade, 0, std::uint8_t{0}),
                  TTestLayer::Solid("Text", 1, 1, 21, 3, 9, 9, shade)};
    for (TTestLayer& layer : doc.layers)
        layer.opacity = shade;
    return doc;
}

std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = test::ReadText(entry.path().string());
    return files;
}

// "Disk full" naming a file of the folder.
bool IsDiskFullIn(const std::string& text, const std::string& folder) {
    const std::string end = ": Disk full";
    return text.rfind(folder + "/", 0) == 0 && text.size() > end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TSaveOptions Callbacks(unsigned jobs) {
    TSaveOptions callbacks;
    callbacks.StartProgram = [](const std::string&, const std::vector<std::string>&) {
        ADD_FAILURE() << "no optimizer may start after a failed save";
        return true;
    };
    callbacks.Jobs = jobs;
    return callbacks;
}

class TFaultOff {
  public:
    ~TFaultOff() { SetWriteFaultAfter(std::nullopt); }
};

// Whatever byte the disk stops at, every file is the old one or the complete new one, no
// temporary file stays, and the project file is the old one byte for byte (or, in a folder
// without one, there is none): it is put in place only once every PNG it names is.
TEST(FailingDisk, AWriteFailingAtAnyByteKeepsEveryFileOldOrComplete) {
    const TFaultOff faultOff;

    // The new version's files, saved once in a folder of their own, give the bytes a save writes.
    test::TTempDir reference;
    auto probe = test::LoadTestDocument(reference / "poster.psd", Version(200));
    ASSERT_EQ(test::SaveOrThrow(*probe.document, Callbacks(1)), TSaveOutcome::Saved);
    const auto newFiles = Snapshot(reference.Path());
    std::uint64_t total = 0;
    for (const auto& [name, bytes] : newFiles)
        if (name != "poster.psd") total += bytes.size();

    for (const bool exportedBefore : {true, false}) {
        test::TTempDir dir;
        const std::string psd = dir / "poster.psd";
        for (unsigned jobs : {1u, 2u}) {
            // Every byte of the project file and the first PNG, then a stride through the rest;
            // a first export only needs a fault in each file.
            for (std::uint64_t n = 0; n < total; n += (exportedBefore && n < 600 ? 1 : 61)) {
                SCOPED_TRACE((exportedBefore ? "" : "a first export, ") + std::string("jobs ") +
                             std::to_string(jobs) + ", fault after byte " + std::to_string(n));
                for (const std::string& name : test::FolderEntries(dir.Path()))
                    std::filesystem::remove(dir / name);
                if (exportedBefore) {
                    auto old = test::LoadTestDocument(psd, Version(100));
                    ASSERT_EQ(test::SaveOrThrow(*old.document, Callbacks(1)), TSaveOutcome::Saved);
                }
                auto current = test::LoadTestDocument(psd, Version(200));
                const auto oldFiles = Snapshot(dir.Path());
                SetWriteFaultAfter(n);
                try {
                    test::SaveOrThrow(*current.document, Callbacks(jobs));
                    ADD_FAILURE() << "the save reported success";
                } catch (const EInOutError& e) {
                    // The file that could not be written, named: one of this folder's.
                    EXPECT_TRUE(IsDiskFullIn(e.what(), dir.Path())) << e.what();
                }
                SetWriteFaultAfter(std::nullopt);

                const auto after = Snapshot(dir.Path());
                for (const auto& [name, bytes] : after) {
                    if (name == "poster.psd") continue;
                    ASSERT_TRUE(newFiles.count(name)) << "a temporary file stayed behind: " << name;
                    EXPECT_TRUE((oldFiles.count(name) && bytes == oldFiles.at(name)) ||
                                bytes == newFiles.at(name))
                        << name << " is neither the old file nor the complete new one";
                }
                if (exportedBefore) {
                    ASSERT_EQ(after.size(), oldFiles.size()) << "a file was lost";
                    EXPECT_EQ(after.at("poster.KVX"), oldFiles.at("poster.KVX"))
                        << "the project file changed";
                } else {
                    EXPECT_EQ(after.count("poster.KVX"), 0u)
                        << "a project file names PNGs that are not there";
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

// A real file system that fills up: a small tmpfs, where the test may mount one.
TEST(FailingDisk, AFullFileSystemGivesDiskFullAndKeepsTheOldFiles) {
    test::TTempDir dir;
    if (::mount("psdkvx-test", dir.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights); "
                        "the injected-fault test covers the same paths";
    struct TUnmount {
        std::string path;
        ~TUnmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir.Path()};

    const std::string psd = dir / "poster.psd";
    TTestDocument small = Version(100);
    auto old = test::LoadTestDocument(psd, small);
    ASSERT_EQ(test::SaveOrThrow(*old.document, Callbacks(1)), TSaveOutcome::Saved);
    const auto oldFiles = Snapshot(dir.Path());

    // A layer whose PNG cannot fit the rest of the file system: noise does not compress.
    TTestDocument big = Version(200);
    TTestLayer noise = TTestLayer::Solid("Noise", 0, 0, 200, 200, 0, 0, 0); // twice the disk
    std::uint32_t state = 12345;
    for (auto& channel : noise.channels)
        for (auto& sample : channel.samples)
            sample = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 24);
    big.layers.insert(big.layers.begin(), noise);
    test::TTempDir elsewhere; // the new document itself must not take the small disk's room
    auto current = test::LoadTestDocument(elsewhere / "poster.psd", big);
    current.document->FileName = psd; // same output names as the old export, from memory
    try {
        test::SaveOrThrow(*current.document, Callbacks(2));
        FAIL() << "the save reported success on a full disk";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(IsDiskFullIn(e.what(), dir.Path())) << e.what();
    }
    const auto after = Snapshot(dir.Path());
    // Every old file is still there, either untouched or replaced by its complete new version.
    const TDocument& saved = *current.document;
    for (const auto& [name, bytes] : oldFiles) {
        ASSERT_TRUE(after.count(name)) << name << " was lost";
        if (after.at(name) == bytes || name == "poster.KVX" || name == "poster.psd") continue;
        bool replacedWhole = false;
        for (int r = 1; r <= saved.LayerCount; ++r)
            if (dir / name == LayerFileName(PngBaseName(psd), saved.Layers[r]))
                replacedWhole = test::ComparePngWithImage(dir / name, *saved.Layers[r].Image).empty();
        EXPECT_TRUE(replacedWhole) << name << " is neither the old file nor the complete new one";
    }
    EXPECT_EQ(test::ReadText(dir / "poster.KVX"), oldFiles.at("poster.KVX"))
        << "the project file is put in place only once every PNG is";
    for (const auto& [name, bytes] : after) {
        EXPECT_NE(name.rfind(".psdkvx-", 0), 0u) << "temporary file left: " << name;
    }
}

// Layer names made to climb out of the folder or overflow the name limit.
TEST(FailingDisk, LayerNamesNeverLeaveThePsdsFolder) {
    test::TTempDir outer;
    const std::string folder = outer / "art";
    std::filesystem::create_directory(folder);
    const std::string psd = folder + "/p.psd";
    const std::string hostile[] = {"..",
                                   "../../escape",
                                   "/etc/passwd",
                                   "a\\..\\b",
                                   std::string("x\0y", 3),
                                   "line\r\nName1=evil",
                                   std::string(200, '.'),
                                   ":/:"};
    TTestDocument doc;
    int x = 0;
    for (const std::string& name : hostile)
        doc.layers.push_back(TTestLayer::Solid(name, x++, 0, 2, 2, 1, 2, 3));
    auto loaded = test::LoadTestDocument(psd, doc);
    ASSERT_TRUE(loaded.Saveable()) << "the cleaned names must not repeat";
    ASSERT_EQ(test::SaveOrThrow(*loaded.document, Callbacks(2)), TSaveOutcome::Saved);

    // Only the folder holds new files, each a plain name without separators or control bytes.
    std::vector<std::string> outside;
    for (const auto& entry : std::filesystem::directory_iterator(outer.Path()))
        outside.push_back(entry.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"art"}) << "nothing may be written beside the folder";
    std::size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (unsigned char c : name)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F && c != '/' && c != '\\') << name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".png") ++pngs;
    }
    EXPECT_EQ(pngs, std::size(hostile));
    // The project file has exactly its own lines: a name cannot add one.
    const std::string project = test::ReadText(folder + "/p.KVX");
    EXPECT_EQ(project.find("\nName1=evil"), std::string::npos);

    // A name that makes the file name longer than the file system allows is an error that
    // names the file, and no project file names that PNG.
    TTestDocument longDoc;
    longDoc.layers = {TTestLayer::Solid(std::string(200, 'L'), 0, 0, 2, 2, 1, 2, 3)};
    const std::string longPsd = folder + "/" + std::string(60, 'p') + ".psd";
    auto longLoaded = test::LoadTestDocument(longPsd, longDoc);
    const std::string png = LayerFileName(PngBaseName(longPsd), longLoaded.document->Layers[1]);
    try {
        test::SaveOrThrow(*longLoaded.document, Callbacks(1));
        FAIL() << "a file name over the limit was reported as saved";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + png);
    }
    EXPECT_FALSE(test::FileExists(ProjectFileName(longPsd)));
}

} // namespace
} // namespace psdkvx
