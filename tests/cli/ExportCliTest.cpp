// The batch exporter, run as a program on copies of documents.
#include "ExporterRun.h"
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "commands/TestFiles.h"
#include "image/PngWriter.h"
#include "platform/Paths.h"
#include "support/NamedPipe.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"
#include "support/Sha256.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cctype>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psdkvx {
namespace {

using test::Contains;
using test::Export;
using test::RunProgram;
using test::RunResult;
using test::TTestDocument;
using test::TTestLayer;

// The exporter takes its locale from the environment; this process takes the same one, so that
// documents loaded here to check an export get the names the exporter gave them. A UTF-8 locale
// is asked for, so that names from Unicode name blocks are used whatever the machine's setting.
class TExporterLocale : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::setlocale(LC_ALL, "");
    }
};
const auto* const kExporterLocale = ::testing::AddGlobalTestEnvironment(new TExporterLocale);

// The document as the exporter should see it: loaded in this process by the same command.
test::TLoadedDocument LoadHere(const std::string& path) {
    test::TLoadedDocument loaded;
    loaded.result = LoadDocument(*loaded.document, path, {});
    return loaded;
}

// Checks the project file and every PNG of an export against the document loaded here.
void ExpectExported(const std::string& psd) {
    auto loaded = LoadHere(psd);
    const TDocument& document = *loaded.document;
    EXPECT_EQ(test::ReadText(ProjectFileName(psd)), ProjectFileText(document)) << psd;
    for (int r = 1; r <= document.LayerCount; ++r) {
        const TPSDLayerRecord& record = document.Layers[r];
        if (!IsExportedLayer(record)) continue;
        const std::string png = LayerFileName(PngBaseName(psd), record);
        EXPECT_EQ(test::ComparePngWithImage(png, *record.Image), "") << psd << " layer " << r;
        if (test::HavePngcheck()) {
            EXPECT_EQ(test::Pngcheck(png), "") << psd << " layer " << r;
        }
    }
}

TTestDocument SmallDocument() {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                  test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 4, 4, 0, 0, 0)),
                  TTestLayer::Solid("Logo", 12, 30, 5, 3, 200, 10, 20, 0)};
    return doc;
}

class ExportCliTest : public ::testing::Test {
  protected:
    void SetUp() override { test::WriteFileBytes(psd, test::WritePsd(SmallDocument())); }
    test::TTempDir dir;
    std::string psd = dir / "poster.psd";
    std::string kvx = dir / "poster.KVX";
};

TEST_F(ExportCliTest, HelpAndUsageErrors) {
    auto help = Export({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--list", "--only-layer-info", "--optimize", "--yes", "FILE.psd"})
        EXPECT_TRUE(Contains(help.out, word)) << word;
    EXPECT_EQ(Export({}).status, 2);
    EXPECT_EQ(Export({"--bogus", psd}).status, 2);
    // Placement options out of their range, said before anything is read.
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } wrong[] = {
        {{"--scale", "2"}, "--scale: 2: the scale must be at most 1"},
        {{"--scale", "0"}, "--scale: 0: the scale must be above 0"},
        {{"--scale", "-1/2"}, "--scale: -1/2: not a number such as 0.5 or 3/4"},
        {{"--scale", "0.00001"}, "--scale: 0.00001: the scale is too fine"},
        {{"--scale", "1/0"}, "--scale: 1/0: the scale must be above 0"},
        {{"--padding", "4097"}, "--padding"},
        {{"--extent", "crop"}, "--extent: crop is not stored, trim or canvas"},
    };
    for (const auto& w : wrong) {
        std::vector<std::string> arguments = w.arguments;
        arguments.push_back(psd);
        const auto run = Export(arguments);
        EXPECT_EQ(run.status, 2) << w.said;
        EXPECT_TRUE(Contains(run.err, w.said)) << run.err;
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"poster.psd"});
}

// The manual follows the program: every option --help lists is described in the manual page.
TEST_F(ExportCliTest, TheManualDescribesEveryOptionOfHelp) {
    std::string manual = test::ReadText(PSDKVX_EXPORT_MANUAL);
    for (std::size_t at = 0; (at = manual.find("\\-", at)) != std::string::npos;)
        manual.erase(at, 1); // roff writes a hyphen as \-
    const std::string help = Export({"--help"}).out;
    int options = 0;
    for (std::size_t at = 0; (at = help.find("--", at)) != std::string::npos;) {
        std::size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-'))
            ++end;
        const std::string option = help.substr(at, end - at);
        at = end;
        if (option.size() <= 2) continue;
        ++options;
        EXPECT_TRUE(Contains(manual, option)) << option << " is not in " << PSDKVX_EXPORT_MANUAL;
    }
    EXPECT_GE(options, 10) << help;
}

TEST_F(ExportCliTest, VersionNamesTheProgramAndWritesNothing) {
    auto version = Export({"--version", psd});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("psdkvx-export ") + PSDKVX_PROJECT_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(Contains(Export({"--help"}).out, "--version"));
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"poster.psd"});
}

TEST_F(ExportCliTest, ExportsLikeSaveKvxAndAsksBeforeReplacing) {
    auto first = Export({psd});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"poster.KVX", "poster.psd", "poster_Logo(12,30).png",
                                        "poster_Paper(0,0).png"}));
    ExpectExported(psd);

    // Without a terminal an existing project file is kept and the file is skipped.
    test::WriteText(kvx, "old");
    std::filesystem::remove(dir / "poster_Logo(12,30).png");
    auto skipped = Export({psd});
    EXPECT_EQ(skipped.status, 1);
    EXPECT_TRUE(Contains(skipped.err, psd + ": ")) << skipped.err;
    EXPECT_TRUE(Contains(skipped.err, "--yes")) << skipped.err;
    EXPECT_EQ(test::ReadText(kvx), "old");
    EXPECT_FALSE(test::FileExists(dir / "poster_Logo(12,30).png"));

    auto replaced = Export({"--yes", psd});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    ExpectExported(psd);
}

TEST_F(ExportCliTest, AsksOnATerminal) {
    // script(1) gives the exporter a terminal and passes our answer to it.
    const char* script = "/usr/bin/script";
    if (!test::FileExists(script))
        GTEST_SKIP() << "script(1) is missing: no terminal to test the question on";
    ASSERT_EQ(Export({psd}).status, 0);
    test::WriteText(kvx, "old");
    struct Case {
        std::string answer;
        int status;
        bool replaced;
    } cases[] = {{"n\n", 1, false}, {"\n", 1, false}, {"", 1, false}, {"y\n", 0, true}};
    for (const auto& c : cases) {
        test::WriteText(dir / "answer", c.answer);
        auto run = RunProgram(
            {script, "-qec", std::string(PSDKVX_EXPORT_EXE) + " '" + psd + "'", "/dev/null"}, dir / "answer");
        EXPECT_EQ(run.status, c.status) << c.answer << run.out;
        EXPECT_TRUE(Contains(run.out, kvx + " exists; replace it? [y/N]")) << run.out;
        EXPECT_EQ(test::ReadText(kvx) != "old", c.replaced) << c.answer;
    }
    std::filesystem::remove(dir / "answer");
    ExpectExported(psd);
}

TEST_F(ExportCliTest, OnlyLayerInfoWritesTheProjectWithoutImages) {
    auto run = Export({"--only-layer-info", psd});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadText(kvx),
              "[Project]\r\nResolution=1\r\nBackgroundColor=FFFFFF\r\nSelectColor=AAAAAA\r\n"
              "Lock=0\r\n[Files]\r\n[Groups]\r\n-------\r\n");
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.KVX", "poster.psd"}));
}

TEST_F(ExportCliTest, ListPrintsTheGridAndWritesNothing) {
    auto list = Export({"--list", psd});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(
        list.out,
        "Name\tInfo\tTop\tLeft\tBottom\tRight\tChannels\tBlendmode\tOpacity\tClipping\tFlags\tExtras\tInfo\n"
        "Paper\tRGB - 8x8\t0\t0\t8\t8\t3\tnorm\t255\t0\t0\t\t\n"
        "Sketch\tRGB - 4x4\t0\t0\t4\t4\t3\tnorm\t255\t0\t2\t\t\n"
        "Logo\tRGBA - 5x3\t30\t12\t33\t17\t4\tnorm\t255\t0\t0\t\t\n");
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"poster.psd"});
}

TEST_F(ExportCliTest, NamesFromUnicodeNameBlocks) {
    if (std::string(std::setlocale(LC_CTYPE, nullptr)) == "C") GTEST_SKIP() << "no C.UTF-8 locale here";
    // Stored, both names are the 31 bytes "Rainbow in foreground, duck in ": they would repeat.
    const std::pair<std::string, std::u16string> names[] = {
        {"Rainbow in foreground, duck in ", u"Rainbow in foreground, duck in background"},
        {"Rainbow in foreground, duck in ", u"Rainbow in foreground, duck in the middle"},
        {"\xEF\xF0\xE8\xE2\xE5\xF2", u"привет"}}; // Windows-1251 bytes
    TTestDocument doc;
    for (const auto& [stored, typed] : names) {
        TTestLayer layer =
            TTestLayer::Solid(stored, static_cast<std::int32_t>(doc.layers.size()), 0, 2, 2, 1, 2, 3);
        layer.blocks.push_back(test::UnicodeNameBlock(typed));
        doc.layers.push_back(layer);
    }
    test::WriteFileBytes(psd, test::WritePsd(doc));
    // File names and text are UTF-8 here whatever the locale says: a run without LANG, or with
    // LC_ALL=C (a container, a cron job), names the files the same way.
    for (const test::TEnvironment& environment :
         {test::TEnvironment{}, test::TEnvironment{{"LC_ALL", "C"}}}) {
        SCOPED_TRACE(environment.empty() ? "UTF-8 locale" : "LC_ALL=C");
        auto run = Export({"--yes", psd}, environment);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(test::FolderEntries(dir.Path()),
                  (std::vector<std::string>{"poster.KVX", "poster.psd",
                                            "poster_Rainbow_in_foreground,_duck_in_background(0,0).png",
                                            "poster_Rainbow_in_foreground,_duck_in_the_middle(1,0).png",
                                            "poster_привет(2,0).png"}));
        EXPECT_TRUE(Contains(test::ReadText(kvx), "Name=привет\r\nFileName=poster_привет(2,0).png\r\n"));
        ExpectExported(psd);
    }
}

TEST_F(ExportCliTest, FilesThatCannotBeExportedWriteNothing) {
    TTestDocument repeated;
    repeated.layers = {TTestLayer::Solid("Logo", 0, 0, 2, 2, 1, 1, 1),
                       TTestLayer::Solid("logo", 0, 0, 2, 2, 1, 1, 1)};
    test::WriteFileBytes(dir / "repeated.psd", test::WritePsd(repeated));

    TTestDocument grey = SmallDocument();
    grey.mode = 4; // CMYK
    test::WriteFileBytes(dir / "grey.psd", test::WritePsd(grey));

    auto damagedBytes = test::WritePsd(SmallDocument());
    damagedBytes.resize(damagedBytes.size() - 1000);
    test::WriteFileBytes(dir / "damaged.psd", damagedBytes);
    std::filesystem::copy_file(psd, dir / "poster.psd.bak");
    // Closing markers with pixels are exported, so their repeated (empty) names would give both
    // one PNG file.
    test::WriteFileBytes(dir / "markers.psd", test::WritePsd(test::FoldersWithPixelsOfOneName()));

    struct Case {
        std::string file, error;
    } cases[] = {
        {dir / "repeated.psd", ": Repeated layer names; nothing can be saved: logo\n"},
        {dir / "markers.psd", ": Repeated layer names; nothing can be saved: (no name)\n"},
        {dir / "grey.psd", "not an RGB or greyscale PSD or PSB file of 8 or 16 bits per sample (CMYK)"},
        {dir / "damaged.psd", ""},
        {dir / "missing.psd", "File not found"},
        {dir / "poster.psd.bak", "does not end in .psd or .psb"},
    };
    for (const auto& c : cases) {
        auto run = Export({"--yes", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.err.rfind(c.file + ": ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find(c.file + ":", 1), std::string::npos) << "the file is named once: " << run.err;
        EXPECT_TRUE(Contains(run.err, c.error)) << run.err;
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"damaged.psd", "grey.psd", "markers.psd", "poster.psd",
                                        "poster.psd.bak", "repeated.psd"}));

    // The other files of a batch are still exported; the status tells that one was not.
    auto batch = Export({dir / "grey.psd", psd});
    EXPECT_EQ(batch.status, 1);
    ExpectExported(psd);
}

// A named pipe whose name ends in .psd (a batch over *.psd may meet one) is refused at once as
// a file that cannot be opened, like a folder of that name, and the rest of the batch goes on.
// The line names the file once and says why, as for a file that is not there; so does the
// report.
TEST_F(ExportCliTest, NamedPipesAndFoldersAreRefusedAtOnce) {
    test::TNamedPipe pipe(dir / "pipe.psd");
    std::filesystem::create_directory(dir / "folder.psd");
    const std::string report = dir / "report.json";
    const struct {
        std::string file, why;
    } cases[] = {
        {pipe.Path(), "not a regular file"},
        {dir / "folder.psd", "not a regular file"},
        {dir / "missing.psd", "File not found"},
    };
    for (const auto& c : cases) {
        auto run = Export({"--yes", "--report", report, c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.err, c.file + ": " + c.why + "; nothing written\n");
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(Contains(test::ReadText(report), "\"" + c.why + "\"")) << test::ReadText(report);
    }
    auto batch = Export({"--yes", pipe.Path(), psd});
    EXPECT_EQ(batch.status, 1);
    ExpectExported(psd);
    EXPECT_FALSE(pipe.ReaderWaited()) << "the exporter waited for a writer on the pipe";
}

// A refused file says what it is instead, as its header tells; a file too short for a header
// says so.
TEST_F(ExportCliTest, RefusalsSayWhatTheFileIs) {
    const std::string kNotRead = "not an RGB or greyscale PSD or PSB file of 8 or 16 bits per sample";
    const auto variant = [](auto change) {
        TTestDocument document = SmallDocument();
        change(document);
        return test::WritePsd(document);
    };
    const std::vector<std::uint8_t> header = test::WritePsd(SmallDocument());
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"empty.psd", {}, "too short to be a PSD file"},
        {"three.psd", {'8', 'B', 'P'}, "too short to be a PSD file"},
        {"cut-header.psd", {header.begin(), header.begin() + 20}, "too short to be a PSD file"},
        {"text.psd", std::vector<std::uint8_t>(40, 'x'), kNotRead + " (no PSD signature)"},
        {"version3.psb", variant([](TTestDocument& d) { d.version = 3; }), kNotRead + " (version 3)"},
        {"cmyk.psd", variant([](TTestDocument& d) { d.mode = 4; }), kNotRead + " (CMYK)"},
        {"deep.psb", variant([](TTestDocument& d) { d.version = 2, d.depth = 32; }),
         kNotRead + " (32 bits per sample)"},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        test::WriteFileBytes(path, c.bytes);
        const auto run = Export({"--yes", path});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, path + ": " + c.error + "; nothing written\n") << c.name;
    }
}

// Names in the repeated-names message are text: an empty name is seen, bytes that are not
// UTF-8 show as U+FFFD rather than reaching the terminal raw.
TEST_F(ExportCliTest, RepeatedNamesArePrintedAsText) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("", 0, 0, 2, 2, 1, 1, 1), TTestLayer::Solid("", 1, 0, 2, 2, 1, 1, 1),
                       TTestLayer::Solid("\xEF\xF0", 2, 0, 2, 2, 1, 1, 1),
                       TTestLayer::Solid("\xEF\xF0", 3, 0, 2, 2, 1, 1, 1)};
    const std::string path = dir / "names.psd";
    test::WriteFileBytes(path, test::WritePsd(document));
    const auto run = Export({"--yes", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              path + ": Repeated layer names; nothing can be saved: (no name), \xEF\xBF\xBD\xEF\xBF\xBD\n");
}

TEST_F(ExportCliTest, OptimizerBesideTheExporterGetsEachPng) {
    // A copy of the exporter in a folder of its own, with a stand-in optimizer beside it.
    const std::string bin = dir / "bin";
    std::filesystem::create_directory(bin);
    const std::string exe = bin + "/psdkvx-export";
    std::filesystem::copy_file(PSDKVX_EXPORT_EXE, exe);
    const std::string optimizer = bin + "/pngout.exe";
    test::WriteText(optimizer, "#!/bin/sh\nprintf '%s %s\\n' \"$1\" \"$2\" >> \"$0.log\"\n");
    ASSERT_EQ(::chmod(optimizer.c_str(), 0755), 0);

    auto run = RunProgram({exe, "--optimize", psd});
    EXPECT_EQ(run.status, 0) << run.err;
    // The optimizers run alongside one another, so their lines come in any order.
    const std::vector<std::string> expected = {dir / "poster_Logo(12,30).png /c6",
                                               dir / "poster_Paper(0,0).png /c2"};
    std::vector<std::string> lines;
    for (int i = 0; i < 1000 && lines.size() < expected.size(); ++i) {
        usleep(10000);
        std::istringstream log(test::ReadText(optimizer + ".log"));
        lines.clear();
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected);

    // Without --optimize nothing is started.
    std::filesystem::remove(optimizer + ".log");
    EXPECT_EQ(RunProgram({exe, "--yes", psd}).status, 0);
    usleep(200000);
    EXPECT_FALSE(std::filesystem::exists(optimizer + ".log"));
}

TEST_F(ExportCliTest, ReadOnlyOutputFolderGivesAClearError) {
    const std::string setpriv = PSDKVX_SETPRIV;
    const bool root = ::geteuid() == 0;
    if (root && (setpriv.empty() || Contains(setpriv, "NOTFOUND")))
        GTEST_SKIP()
            << "running as root and setpriv is missing: cannot make a folder read-only for the exporter";

    // An earlier export is in the folder; it must survive the failed one, which would change it
    // (the logo has moved since).
    ASSERT_EQ(Export({psd}).status, 0);
    const std::string project = test::ReadText(kvx);
    const auto before = test::FolderEntries(dir.Path());
    TTestDocument moved = SmallDocument();
    moved.layers[2].left += 1;
    moved.layers[2].right += 1;
    test::WriteFileBytes(psd, test::WritePsd(moved));
    ASSERT_EQ(::chmod(dir.Path().c_str(), root ? 0755 : 0555), 0);
    std::vector<std::string> command;
    if (root) command = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.insert(command.end(), {PSDKVX_EXPORT_EXE, "--yes", psd});
    auto run = RunProgram(command);
    ::chmod(dir.Path().c_str(), 0755);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, psd + ": " + kvx + ": File access denied\n");
    EXPECT_EQ(test::FolderEntries(dir.Path()), before);
    EXPECT_EQ(test::ReadText(kvx), project);
}

// Layers that store no pixels are exported as zeros, however many and however large.
TEST_F(ExportCliTest, LayersThatStoreNoPixelsAreExported) {
    auto empty = [](const std::string& name, std::uint32_t size) {
        TTestLayer layer;
        layer.name = name;
        layer.left = 2;
        layer.top = 3;
        layer.right = 2 + static_cast<std::int32_t>(size) + 100;
        layer.bottom = 3 + static_cast<std::int32_t>(size);
        return layer;
    };
    TTestDocument document;
    document.layers = {empty("none", 1000)};
    TTestLayer lengthZero = empty("length zero", 1000);
    for (std::int16_t id = -1; id <= 2; ++id)
        lengthZero.channels.push_back({id, test::TChannelCoding::Raw, {}, std::vector<std::uint8_t>{}, {}});
    TTestLayer masks = empty("masks", 700);
    masks.channels = {{-2, test::TChannelCoding::Raw, {}, std::vector<std::uint8_t>{0, 0, 9}, {}}};
    TTestLayer emptyRows = empty("empty rows", 600); // PackBits tables of empty rows, alpha too
    for (std::int16_t id = -1; id <= 2; ++id) {
        std::vector<std::uint8_t> stored(2 + 2 * std::size_t{600}, 0);
        stored[1] = 1;
        emptyRows.channels.push_back({id, test::TChannelCoding::PackBits, {}, stored, {}});
    }
    document.layers.insert(document.layers.end(), {lengthZero, masks, emptyRows});
    for (int i = 0; i < 5; ++i)
        document.layers.push_back(empty("small " + std::to_string(i), 412));
    test::WriteFileBytes(psd, test::WritePsd(document));

    auto run = Export({"--yes", psd});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "and 9 PNG files")) << run.out;
    ExpectExported(psd);
}

// The rows of a constant-colour layer in PackBits, code and table included.
std::vector<std::uint8_t> ConstantPackBits(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    const std::vector<std::uint8_t> row(width, value);
    const std::vector<std::uint8_t> packed = test::PackBitsRow(row.data(), width);
    std::vector<std::uint8_t> stored = {0, 1};
    for (std::uint32_t y = 0; y < height; ++y)
        stored.insert(stored.end(), {static_cast<std::uint8_t>(packed.size() >> 8),
                                     static_cast<std::uint8_t>(packed.size() & 0xFF)});
    for (std::uint32_t y = 0; y < height; ++y)
        stored.insert(stored.end(), packed.begin(), packed.end());
    return stored;
}

// A layer of more than 2^28 pixels (the smallest such square) in a PSD of 12 MB: the
// exporter writes it from rows decoded on demand, on two threads.
TEST(ExportCliLarge, ExportsALayerOfMoreThan2To28Pixels) {
    constexpr std::uint32_t kSide = 16385;
    const std::uint8_t colour[3] = {30, 140, 250};
    TTestLayer layer;
    layer.name = "Huge";
    layer.right = kSide;
    layer.bottom = kSide;
    for (std::int16_t id = 0; id <= 2; ++id)
        layer.channels.push_back(
            {id, test::TChannelCoding::PackBits, {}, ConstantPackBits(kSide, kSide, colour[id]), {}});
    TTestDocument document;
    document.layers = {layer};
    test::TTempDir dir;
    const std::string psd = dir / "huge.psd";
    test::WriteFileBytes(psd, test::WritePsd(document));

    auto run = Export({"--jobs", "2", psd});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = dir / "huge_Huge(0,0).png";
    ASSERT_TRUE(test::FileExists(png)) << run.out;
    if (test::HavePngcheck()) {
        EXPECT_EQ(test::Pngcheck(png), "");
    }
    std::vector<std::uint8_t> expected;
    for (std::uint32_t x = 0; x < kSide; ++x)
        expected.insert(expected.end(), colour, colour + 3);
    std::uint32_t wrongRows = 0;
    const test::TDecoded decoded =
        test::DecodeRowsWithLibpng(test::ReadFileBytes(png), [&](std::uint32_t, const std::uint8_t* samples) {
            if (std::memcmp(samples, expected.data(), expected.size()) != 0) ++wrongRows;
        });
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.width, kSide);
    EXPECT_EQ(decoded.height, kSide);
    EXPECT_FALSE(decoded.alpha);
    EXPECT_EQ(wrongRows, 0u);
}

// A layer over the size that is deflated in pieces gives the same PNG bytes whatever the
// thread count, and whether the window saves it from its decoded image (interleaved rows) or
// the exporter writes it from rows decoded on demand (planes).
TEST(ExportCliBytes, ALargeLayerIsTheSameBytesWhateverTheThreadsAndWhoWritesIt) {
    constexpr std::uint32_t kWidth = 1100, kHeight = 1000; // RGBA: 4.4 MB of filtered rows, two pieces
    TTestLayer big = TTestLayer::Solid("Big", 0, 0, kWidth, kHeight, 0, 0, 0, std::uint8_t{255},
                                       test::TChannelCoding::PackBits);
    std::uint32_t noise = 7;
    std::vector<std::uint8_t> expected(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t c = 0; c < big.channels.size(); ++c) { // alpha (-1) first, then red, green, blue
        auto& samples = big.channels[c].samples;
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                noise = noise * 1103515245 + 12345;
                const std::uint8_t value =
                    c == 0 ? static_cast<std::uint8_t>(x < 9 ? 0 : 255)
                           : static_cast<std::uint8_t>(y / 5 + c * 40 + (x % 61 == 0 ? noise >> 24 : 0));
                samples[std::size_t{y} * kWidth + x] = value;
                expected[(std::size_t{y} * kWidth + x) * 4 + (c == 0 ? 3 : c - 1)] = value;
            }
    }
    TTestDocument document;
    document.width = kWidth;
    document.height = kHeight;
    document.layers = {big, TTestLayer::Solid("Small", 3, 4, 20, 10, 1, 2, 3)};
    test::TTempDir dir;
    const std::string psd = dir / "big.psd";
    const std::string png = dir / "big_Big(0,0).png";

    // The window's way: the document decoded at load, saved by the save command.
    auto loaded = test::LoadTestDocument(psd, document);
    ASSERT_TRUE(loaded.Saveable());
    ASSERT_TRUE(IsDeflatedInPieces(*loaded.document->Layers[1].Image)) << "the layer must be split";
    std::map<std::string, std::vector<std::uint8_t>> reference;
    for (unsigned jobs : {1u, 2u, 3u}) {
        SCOPED_TRACE("window, " + std::to_string(jobs) + " threads");
        TSaveOptions callbacks;
        callbacks.Jobs = jobs;
        ASSERT_EQ(test::SaveOrThrow(*loaded.document, callbacks), TSaveOutcome::Saved);
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const std::string& name : test::FolderEntries(dir.Path()))
            files[name] = test::ReadFileBytes(dir / name);
        if (reference.empty()) reference = files;
        EXPECT_TRUE(files == reference) << "the bytes differ from those written on one thread";
    }
    ASSERT_EQ(reference.size(), 4u); // the PSD, the project file and two PNGs

    const test::TDecoded decoded = test::DecodeWithLibpng(reference.at("big_Big(0,0).png"));
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(decoded.alpha);
    EXPECT_TRUE(decoded.samples == expected) << "the PNG is not the layer's pixels";
    if (test::HavePngcheck()) {
        EXPECT_EQ(test::Pngcheck(png), "");
    }

    // The exporter's way: rows decoded from the file as the PNG asks for them.
    for (const char* jobs : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("exporter, --jobs ") + jobs);
        for (const auto& [name, bytes] : reference)
            if (name != "big.psd") std::filesystem::remove(dir / name);
        auto run = Export({"--yes", "--quiet", "--jobs", jobs, psd});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const auto& [name, bytes] : reference)
            EXPECT_TRUE(test::ReadFileBytes(dir / name) == bytes) << name << " differs from the window's";
    }
}

// What ag-psd reads from the fixtures expected/ takes for refused (16 bits, greyscale, PSB).
const nlohmann::json& AgPsdReadings() {
    static const nlohmann::json readings = nlohmann::json::parse(test::ReadText(PSDKVX_AGPSD_EXPECTED));
    return readings;
}

bool FixtureLoads(const std::string& name) {
    for (const auto& file : AgPsdReadings())
        if (file["file"] == name) return true;
    const std::string json = test::ReadText(std::string(PSDKVX_FIXTURES_DIR) + "/expected/" + name + ".json");
    return Contains(json, "\"outcome\": \"loaded\"");
}

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    test::TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

TEST(ExportCliFixtures, ExportsEverySuitableFixture) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;
    if (!test::HavePngcheck()) std::cerr << "pngcheck not found: PNGs are checked with libpng only\n";

    int exported = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename();
        if (entry.path().extension() != ".psd" && entry.path().extension() != ".psb") continue;
        SCOPED_TRACE(name);
        test::TTempDir dir;
        const std::string psd = dir / name;
        std::filesystem::copy_file(entry.path(), psd);

        bool suitable = FixtureLoads(name);
        if (suitable) suitable = LoadHere(psd).Saveable(); // no repeated names
        auto run = Export({psd});
        if (!suitable) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{name});
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        ExpectExported(psd);
        ++exported;
    }
    EXPECT_GT(exported, 0);
    std::cerr << exported << " fixtures exported and checked\n";
}

// The 16-bit, greyscale and PSB fixtures: every PNG, decoded with libpng, holds the samples
// ag-psd reads, at 8 bits by default and at 16 with --png-depth 16 (which changes nothing for an
// 8-bit document).
TEST(ExportCliFixtures, WiderFixturesWriteWhatAgPsdReads) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;
    int pngs = 0;
    for (const auto& reading : AgPsdReadings()) {
        const std::string name = reading["file"];
        SCOPED_TRACE(name);
        test::TTempDir eight, sixteen;
        for (const test::TTempDir* dir : {&eight, &sixteen})
            std::filesystem::copy_file(fixtures / name, *dir / name);
        ASSERT_EQ(Export({eight / name}).status, 0);
        ASSERT_EQ(Export({"--png-depth", "16", sixteen / name}).status, 0);
        auto loaded = LoadHere(eight / name);
        const bool deep = reading["header"]["depth"] == 16;
        for (const auto& layer : reading["layers"]) {
            if (!layer.contains("png8") || layer["png8"].is_null()) continue;
            const TPSDLayerRecord& record = loaded.document->Layers[layer["index"].get<int>()];
            if (!IsExportedLayer(record)) continue;
            const std::string file = LayerFileName(PngBaseName(name), record);
            for (const auto& [dir, key] : {std::pair{&eight, "png8"}, {&sixteen, deep ? "png16" : "png8"}}) {
                const test::TDecoded png = test::DecodeWithLibpng(test::ReadFileBytes(*dir / file));
                ASSERT_EQ(png.error, "") << file;
                EXPECT_EQ(png.bitDepth, std::string(key) == "png16" ? 16 : 8) << file;
                const std::string type = layer[key]["colour_type"];
                EXPECT_EQ(png.grey, type.rfind("Grey", 0) == 0) << file;
                EXPECT_EQ(png.alpha, type.back() == 'A') << file;
                EXPECT_EQ(Sha256(png.samples), layer[key]["sha256"]) << file << " " << key;
                ++pngs;
            }
        }
    }
    EXPECT_GE(pngs, 8);
}

} // namespace
} // namespace psdkvx
