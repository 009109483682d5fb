// The exporter in a build pipeline: PNG names from a pattern, an output folder, a check that
// the files are current, and a listing of what would be written.
#include "ExporterRun.h"
#include "commands/ExportPlan.h"
#include "commands/LoadCommand.h"
#include "commands/TestFiles.h"
#include "platform/TextCompare.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>

namespace psdkvx {
namespace {

using nlohmann::json;
using test::Contains;
using test::Export;
using test::Stamps;
using test::TTestDocument;
using test::TTestLayer;

// The usual names, as a pattern.
const char* const kUsualNames = "{doc}_{name}({left},{top})";
const char* const kPathNames = "{doc}_{path}({left},{top})";

// A document whose layer names repeat, as buttons' layers do: a "Shadow" in every button group.
TTestDocument Buttons(std::uint8_t cancelRed = 90, const std::string& label = "Label") {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 40, 30, 250, 240, 230),
                  TTestLayer::GroupEnd(),
                  TTestLayer::Solid("Shadow", 2, 3, 10, 4, 0, 0, 0, 100),
                  TTestLayer::Solid(label, 2, 2, 10, 4, 200, 10, 20),
                  TTestLayer::GroupFolder("OK"),
                  TTestLayer::GroupEnd(),
                  TTestLayer::Solid("Shadow", 2, 13, 10, 4, 0, 0, 0, 100),
                  TTestLayer::Solid("Label", 2, 12, 10, 4, cancelRed, 10, 20),
                  TTestLayer::GroupFolder("Cancel"),
                  test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 4, 4, 0, 0, 0))};
    return doc;
}

// The lines of a text file, its line ends dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The values of a project file's lines that start with key ("FileName=", "Name=" in images).
std::vector<std::string> Values(const std::string& project, const std::string& key) {
    std::vector<std::string> values;
    bool images = false;
    for (const std::string& line : Lines(project)) {
        images = images || line == "-------";
        if (images && line.rfind(key, 0) == 0) values.push_back(line.substr(key.size()));
    }
    return values;
}

class ExportPipelineTest : public ::testing::Test {
  protected:
    void SetUp() override { test::WriteFileBytes(psd, test::WritePsd(Buttons())); }
    test::TTempDir dir;
    std::string psd = dir / "poster.psd";
};

// The fixture refused today for its repeated names exports with the group path in the names,
// no two layers sharing a file; each PNG holds its layer, and Name= keeps the layer's name.
TEST(ExportPipelineFixtures, RepeatedNamesExportWithTheirGroupPath) {
    const std::string fixture = std::string(PSDKVX_FIXTURES_DIR) + "/rgb8-220-layers.psd";
    if (!test::FileExists(fixture)) GTEST_SKIP() << "no fixture " << fixture;
    test::TTempDir dir;
    const std::string psd = dir / "rgb8-220-layers.psd";
    std::filesystem::copy_file(fixture, psd);
    EXPECT_EQ(Export({"--yes", psd}).status, 1) << "its layer names repeat";
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"rgb8-220-layers.psd"});

    const auto run = Export({"--yes", "--names", kPathNames, psd});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string project = test::ReadText(dir / "rgb8-220-layers.KVX");
    const std::vector<std::string> files = Values(project, "FileName=");
    const std::vector<std::string> names = Values(project, "Name=");
    test::TLoadedDocument loaded;
    loaded.result = LoadDocument(*loaded.document, psd, {});
    const std::vector<int> exported = ExportedLayers(*loaded.document);
    ASSERT_GT(exported.size(), 100u);
    ASSERT_EQ(files.size(), exported.size());
    ASSERT_EQ(names.size(), exported.size());
    std::set<std::wstring> distinct;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TPSDLayerRecord& record = loaded.document->Layers[exported[i]];
        SCOPED_TRACE(files[i]);
        distinct.insert(FileSystemCaseKey(files[i]));
        EXPECT_EQ(names[i], record.Name);
        EXPECT_EQ(test::ComparePngWithImage(dir / files[i], *record.Image), "");
    }
    EXPECT_EQ(distinct.size(), files.size()) << "two layers share a PNG file";
    EXPECT_EQ(test::FolderEntries(dir.Path()).size(), files.size() + 2);
    EXPECT_TRUE(Contains(files.front(), "rgb8-220-layers_")) << files.front();
    EXPECT_TRUE(Contains(files.front(), "-")) << "names carry their groups: " << files.front();
}

// The usual pattern writes, for every fixture exported without it, exactly the same files.
TEST(ExportPipelineFixtures, TheUsualPatternWritesTheUsualBytes) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".psd") continue;
        const std::string name = entry.path().filename();
        SCOPED_TRACE(name);
        test::TTempDir usual, patterned;
        std::filesystem::copy_file(entry.path(), usual / name);
        std::filesystem::copy_file(entry.path(), patterned / name);
        if (Export({"--yes", usual / name}).status != 0) continue;
        ASSERT_EQ(Export({"--yes", "--names", kUsualNames, patterned / name}).status, 0);
        const std::vector<std::string> files = test::FolderEntries(usual.Path());
        ASSERT_EQ(test::FolderEntries(patterned.Path()), files);
        for (const std::string& file : files)
            EXPECT_TRUE(test::ReadFileBytes(usual / file) == test::ReadFileBytes(patterned / file)) << file;
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// A pattern that cannot be one stops the run before any file is read (the missing one is not
// even found missing) or written.
TEST_F(ExportPipelineTest, PatternMistakesStopTheRunBeforeAnythingIsRead) {
    for (const char* pattern :
         {"", "{doc}", "{doc}_{left}_{top}", "{nmae}", "{name", "{name}}", "a}{name}"}) {
        SCOPED_TRACE(pattern);
        const auto run = Export({"--yes", "--names", pattern, dir / "missing.psd", psd});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind("psdkvx-export: --names: ", 0), 0u) << run.err;
        EXPECT_FALSE(Contains(run.err, "missing.psd")) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"poster.psd"});
}

// With a pattern, what must not repeat is the PNG file names it gives: the layers that would
// share one are named, and nothing is written; a pattern that tells them apart exports them.
TEST_F(ExportPipelineTest, TwoLayersOfOnePngFileAreNamed) {
    const auto refused = Export({"--yes", "--report", dir / "report.json", "--names", "{doc}_{name}", psd});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, psd + ": the names --names gives put two layers in one PNG file:\n"
                                 "layer 3 \"Shadow\" and layer 7 \"Shadow\": poster_Shadow.png\n"
                                 "layer 4 \"Label\" and layer 8 \"Label\": poster_Label.png\n"
                                 "nothing written\n");
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.psd", "report.json"}));
    const json document = json::parse(test::ReadText(dir / "report.json"))["documents"][0];
    EXPECT_EQ(document["outcome"], "repeated-names");
    EXPECT_EQ(document["repeated_names"], json::parse(R"([
        {"index": 7, "name": "Shadow", "file": "poster_Shadow.png", "same_file_as": 3},
        {"index": 8, "name": "Label", "file": "poster_Label.png", "same_file_as": 4}])"));

    const auto exported = Export({"--yes", "--names", "{doc}_{path}", psd});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"poster.KVX", "poster.psd", "poster_Cancel-Label.png",
                                        "poster_Cancel-Shadow.png", "poster_OK-Label.png",
                                        "poster_OK-Shadow.png", "poster_Paper.png", "report.json"}));
    const std::string project = test::ReadText(dir / "poster.KVX");
    EXPECT_EQ(Values(project, "Name="),
              (std::vector<std::string>{"Paper", "Shadow", "Label", "Shadow", "Label"}));
    EXPECT_TRUE(Contains(project, "[Files]\r\nName1=poster_Paper.png\r\nName2=poster_OK-Shadow.png\r\n"))
        << project;
}

// --output: the project file and the PNGs in a folder made for them, the PSD's folder left as it
// was, the project file naming its PNGs without a folder.
TEST_F(ExportPipelineTest, AnOutputFolderTakesEverything) {
    const std::string out = dir / "build/assets";
    const auto run = Export({"--yes", "--output", out, "--names", kPathNames, psd});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"build", "poster.psd"}));
    const std::vector<std::string> files = test::FolderEntries(out);
    ASSERT_EQ(files.size(), 6u);
    EXPECT_EQ(files[0], "poster.KVX");
    const std::string project = test::ReadText(out + "/poster.KVX");
    for (const std::string& png : Values(project, "FileName=")) {
        EXPECT_EQ(png.find('/'), std::string::npos) << png;
        EXPECT_TRUE(test::FileExists(out + "/" + png)) << png;
    }
    EXPECT_TRUE(Contains(run.out, ": wrote " + out + "/poster.KVX and 5 PNG files, 5 changed")) << run.out;

    // Again: nothing changed, and the line says so.
    const auto again = Export({"--yes", "--output", out, "--names", kPathNames, psd});
    EXPECT_EQ(again.out, psd + ": 5 PNG files and " + out +
                             "/poster.KVX up to date; skipped 5 layers (1 hidden, "
                             "4 group markers)\n");

    // A folder that cannot be made is named.
    test::WriteText(dir / "blocked", "a file");
    const auto blocked = Export({"--yes", "--output", dir / "blocked/assets", "--names", kPathNames, psd});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err,
              psd + ": " + dir / "blocked" + ": cannot make this folder (a file has its name)\n");
}

// Two PSDs of one name in two folders would write one project file into the output folder:
// refused before anything is read or written, naming both. One PSD given twice is no such pair.
TEST_F(ExportPipelineTest, TwoPsdsOfOneProjectFileAreRefused) {
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    test::WriteFileBytes(dir / "a/poster.psd", test::WritePsd(Buttons()));
    test::WriteFileBytes(dir / "b/Poster.psd", test::WritePsd(Buttons()));
    const std::string out = dir / "out";
    const auto run =
        Export({"--yes", "--output", out, "--names", kPathNames, dir / "a/poster.psd", dir / "b/Poster.psd"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "psdkvx-export: " + dir / "a/poster.psd" + " and " + dir / "b/Poster.psd" +
                           " would both write " + out + "/poster.KVX; nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    const auto twice = Export({"--yes", "--output", out, "--names", kPathNames, psd, dir / "./poster.psd"});
    EXPECT_EQ(twice.status, 0) << twice.err;
}

// --check works out what the export would write and compares it with the files there: 0 right
// after an export, 1 once a layer changed, naming the file, and it touches no file.
TEST_F(ExportPipelineTest, CheckTellsWhetherTheFilesAreCurrent) {
    const std::string out = dir / "assets";
    const std::string report = dir / "report.json";
    const std::vector<std::string> options = {"--output", out, "--names", kPathNames};
    auto check = [&](std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments = {"--check"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(psd);
        return Export(arguments);
    };

    // Nothing exported yet: every file is missing, and the folder is not made.
    const auto before = check();
    EXPECT_EQ(before.status, 1);
    EXPECT_TRUE(Contains(before.err, psd + ": " + out + "/poster.KVX is missing\n")) << before.err;
    EXPECT_TRUE(Contains(before.err, psd + ": " + out + "/poster_OK-Shadow(2,3).png is missing\n"))
        << before.err;
    EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"poster.psd"});

    std::vector<std::string> exportArguments = {"--yes", "--report", report};
    exportArguments.insert(exportArguments.end(), options.begin(), options.end());
    exportArguments.push_back(psd);
    ASSERT_EQ(Export(exportArguments).status, 0);

    const auto stamps = Stamps(dir.Path());
    const auto current = check({"--report", report});
    EXPECT_EQ(current.status, 0) << current.err;
    EXPECT_EQ(current.err, "");
    EXPECT_EQ(current.out, psd + ": 5 PNG files and " + out +
                               "/poster.KVX up to date; skipped 5 layers (1 hidden, "
                               "4 group markers)\n");
    EXPECT_EQ(Stamps(dir.Path()), stamps) << "the check touched a file";

    // One layer's pixels change: its PNG alone differs.
    test::WriteFileBytes(psd, test::WritePsd(Buttons(91)));
    auto changed = Stamps(dir.Path());
    const auto stale = check();
    EXPECT_EQ(stale.status, 1);
    EXPECT_EQ(stale.err,
              psd + ": " + out + "/poster_Cancel-Label(2,12).png differs from what the export would write\n");
    EXPECT_EQ(stale.out, "");
    EXPECT_EQ(Stamps(dir.Path()), changed) << "the check touched a file";

    // A layer renamed: its new PNG is missing, the project file differs, and the last export's
    // report names the PNG this export would no longer write.
    test::WriteFileBytes(psd, test::WritePsd(Buttons(90, "Caption")));
    changed = Stamps(dir.Path());
    const auto renamed = check({"--report", report});
    EXPECT_EQ(renamed.status, 1);
    EXPECT_EQ(renamed.err,
              psd + ": " + out + "/poster.KVX differs from what the export would write\n" + psd + ": " + out +
                  "/poster_OK-Caption(2,2).png is missing\n" + psd + ": " + out +
                  "/poster_OK-Label(2,2).png was written by the last export and would no longer be\n");
    EXPECT_EQ(Stamps(dir.Path()), changed) << "the check touched a file";

    // Another file of the run may be current: the totals say which.
    test::WriteFileBytes(dir / "other.psd", test::WritePsd(Buttons()));
    ASSERT_EQ(Export({"--yes", "--names", kPathNames, dir / "other.psd"}).status, 0);
    const auto both = Export({"--check", "--names", kPathNames, dir / "other.psd", psd});
    EXPECT_EQ(both.status, 1);
    EXPECT_TRUE(Contains(both.out, "\n2 files: 1 up to date, 1 out of date\n")) << both.out;

    // A report that is none is an error naming it.
    test::WriteText(dir / "bad.json", "{\"program\": ");
    const auto bad = check({"--report", dir / "bad.json"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(Contains(bad.err, dir / "bad.json: not a report of psdkvx-export")) << bad.err;
}

// --list --json says of each file what the report would, on standard output alone; --list with
// several files names each file before its table. Neither writes anything.
TEST_F(ExportPipelineTest, ListingWhatWouldBeWritten) {
    TTestDocument cmyk = Buttons();
    cmyk.mode = 4;
    cmyk.channels = 4;
    test::WriteFileBytes(dir / "cmyk.psd", test::WritePsd(cmyk));
    const std::string out = dir / "assets";
    const auto listed =
        Export({"--list", "--json", "--output", out, "--names", kPathNames, psd, dir / "cmyk.psd"});
    EXPECT_EQ(listed.status, 1) << "the CMYK file is refused";
    const json run = json::parse(listed.out);
    EXPECT_EQ(run["program"], "psdkvx-export");
    ASSERT_EQ(run["documents"].size(), 2u);
    const json& document = run["documents"][0];
    EXPECT_EQ(document["outcome"], "listed");
    EXPECT_EQ(document["project_file"], out + "/poster.KVX");
    ASSERT_EQ(document["layers"].size(), 10u);
    EXPECT_EQ(document["layers"][2]["rect"],
              json::parse(R"({"top": 3, "left": 2, "bottom": 7, "right": 12})"));
    EXPECT_EQ(document["layers"][2]["skipped"],
              json::parse(
                  R"({"reason": "not-written", "file": "poster_OK-Shadow(2,3).png", "colour_type": "RGB",
                      "bit_depth": 8})"));
    EXPECT_EQ(document["layers"][9]["skipped"], json::parse(R"({"reason": "hidden"})"));
    EXPECT_EQ(run["documents"][1]["outcome"], "refused");
    EXPECT_TRUE(Contains(listed.err, "cmyk.psd: not an RGB or greyscale PSD or PSB file")) << listed.err;

    const auto tables = Export({"--list", psd, dir / "cmyk.psd", psd});
    const std::vector<std::string> lines = Lines(tables.out);
    ASSERT_EQ(lines.size(), 2u * 12u);
    EXPECT_EQ(lines[0], psd + ":");
    EXPECT_EQ(lines[1].rfind("Name\tInfo\t", 0), 0u) << lines[1];
    EXPECT_EQ(lines[12], psd + ":");
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"cmyk.psd", "poster.psd"}));
}

} // namespace
} // namespace psdkvx
