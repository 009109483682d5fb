// What the exporter tells: the JSON report, the summary lines, --quiet and the progress line.
#include "ExporterRun.h"
#include "commands/LoadCommand.h"
#include "commands/TestFiles.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include <cctype>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace psdkvx {
namespace {

using nlohmann::json;
using test::Contains;
using test::Export;
using test::TTestDocument;
using test::TTestLayer;

// The exporter's names depend on the locale's double-byte characters; the C locale has none.
const test::TEnvironment kPlainLocale = {{"LC_ALL", "C"}};

// Text that is not JSON makes json::parse throw, so a broken report ends the test there instead of
// giving a null value that later lookups would read.
json ReadJson(const std::string& path) {
    return json::parse(test::ReadText(path));
}

// Undoes Hex(): two digits make one byte, so "436166e9" gives the four bytes of "Caf\xE9". An odd
// digit at the end is ignored, and a pair that does not start with a hex digit makes std::stoi
// throw.
std::string BytesFromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Writes lower-case digits, as the report's "_hex" values have them; the comparison is of text, so
// upper case would not match.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (char b : bytes) {
        // The cast comes before the shift because char may be signed: 0xE9 has to index 14 and 9,
        // giving "e9", where a negative char would index before the table.
        hex += digits[static_cast<unsigned char>(b) >> 4];
        hex += digits[static_cast<unsigned char>(b) & 15];
    }
    return hex;
}

// A name as the program keeps it: at most 200 bytes; space, '/', ':', '\' and control bytes '_'.
std::string CleanedName(std::string name) {
    // The cut is by bytes and may split a character. LayerName() has already brought a Unicode
    // name down to 200 bytes on a character boundary, so this line shortens just the names taken
    // from stored bytes.
    if (name.size() > 200) name.resize(200);
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        // The test is on the unsigned value: as a signed char, bytes from 0x80 up would be
        // negative, count as below 0x20 and turn the bytes of accented letters into '_'.
        if (b < 0x20 || b == 0x7F || c == ' ' || c == '/' || c == ':' || c == '\\') c = '_';
    }
    return name;
}

// The report's text for bytes: the bytes themselves, or (when they are not UTF-8) the bytes in
// hex beside the text.
void ExpectText(const json& object, const std::string& key, const std::string& bytes) {
    // The branch follows what the report contains, not a check of the bytes. If the exporter left
    // out the hex for a name that is not UTF-8, the plain comparison below would have to match the
    // raw bytes and would fail.
    if (object.contains(key + "_hex")) {
        EXPECT_EQ(object[key + "_hex"], Hex(bytes)) << key;
        EXPECT_TRUE(Contains(object[key].get<std::string>(), "\xEF\xBF\xBD")) << key; // U+FFFD
    } else {
        EXPECT_EQ(object[key], bytes) << key;
    }
}

// The name a layer gets in any locale: the text of its Unicode name block (cut at 200 bytes on
// a character boundary) when it has one, otherwise the stored bytes.
std::string LayerName(const json& want) {
    if (want["unicode_name_hex"].is_string()) {
        std::string text = BytesFromHex(want["unicode_name_hex"]);
        if (text.size() > 200) {
            std::size_t cut = 200;
            // text[cut] is the first byte to be dropped. While it is a continuation byte
            // (10xxxxxx) the character before it is split, so the cut moves back to that
            // character's first byte: with a three-byte character at 199 to 201, cut goes from 200
            // to 199 and the whole character is dropped.
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text.resize(cut);
        }
        return text;
    }
    return BytesFromHex(want["name_hex"]);
}

// A file that is missing or cannot be measured counts as 0 bytes instead of throwing. Callers that
// need the file to exist therefore also check that the size is above 0.
std::uintmax_t FileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// 123,456
std::string Grouped(std::uintmax_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so an inserted comma does not shift the positions still to come:
    // 1234567 becomes 1234,567 with at = 7, then 1,234,567 with at = 4, and stops at 1. Numbers of
    // up to three digits stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// Loads the file in the test's own process, with layer information alone, to learn which outcome
// to expect from the exporter: a loaded fixture is "exported" when no names repeat and
// "repeated-names" otherwise. A file that does not load gives false too.
bool LoadsWithoutRepeatedNames(const std::string& psd) {
    auto document = std::make_unique<TDocument>();
    const TLoadResult loaded = LoadDocument(*document, psd, {.OnlyLayerInfo = true});
    return loaded.Outcome == TLoadOutcome::Loaded && loaded.RepeatedLayers.empty();
}

// What ag-psd reads from a fixture that expected/ takes for refused (16 bits, greyscale, PSB),
// or null.
const json* AgPsdReading(const std::string& name) {
    // Being static, the readings are parsed once and live until the program ends, which is what
    // lets the function return a pointer into them.
    static const json readings = ReadJson(PSDKVX_AGPSD_EXPECTED);
    for (const json& file : readings)
        if (file["file"] == name) return &file;
    return nullptr;
}

// Sorts the fixtures by what expected/ says of them and checks the report entry for that kind:
// read beyond expected/, refused, failed, or loaded. A loaded one is then compared layer by layer,
// with its file names, skip reasons and PNG totals rebuilt from the expected values.
TEST(ExportReportFixtures, StatusesAgreeWithTheExpectedValues) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;

    // One run over every fixture, as a user would give them.
    test::TTempDir dir;
    // Three arguments stand before the files, so the document at d belongs to arguments[d + 3]. An
    // option added here shifts that offset, which is used below in the size check and in the loop
    // as well.
    std::vector<std::string> arguments = {"--yes", "--report", dir / "report.json"};
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        // A directory entry takes part if expected/ has a JSON file of its name, so other files in
        // the folder, and the expected folder itself, are passed over.
        if (!std::filesystem::exists(fixtures / "expected" / (entry.path().filename().string() + ".json")))
            continue;
        std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        arguments.push_back(dir / entry.path().filename().string());
    }
    // More than the three options: at least one fixture was found, otherwise the loop below would
    // have nothing to check.
    ASSERT_GT(arguments.size(), 3u);
    const auto run = Export(arguments, kPlainLocale);
    EXPECT_EQ(run.status, 1) << "the refused and damaged fixtures fail the run";
    const json report = ReadJson(dir / "report.json");
    EXPECT_EQ(report["version"], 3);
    EXPECT_EQ(report["options"], json::parse(R"({"extent": "stored", "padding": 0, "scale": "1"})"));
    ASSERT_EQ(report["documents"].size(), arguments.size() - 3);

    int layersChecked = 0;
    for (std::size_t d = 0; d < report["documents"].size(); ++d) {
        const json& document = report["documents"][d];
        const std::string psd = arguments[d + 3];
        const std::string name = std::filesystem::path(psd).filename();
        SCOPED_TRACE(name);
        EXPECT_EQ(document["file"], psd);
        const json expected = ReadJson(fixtures / "expected" / (name + ".json"));
        const std::string outcome = expected["outcome"];
        // This has to come before the look at the expected outcome, because expected/ calls these
        // files refused and the next branch would then demand a refusal.
        if (const json* read = AgPsdReading(name)) {
            // Read beyond expected/, which takes it for refused: as ag-psd reads it.
            EXPECT_EQ(document["outcome"], "exported");
            EXPECT_EQ(document["header"]["version"], (*read)["header"]["version"]);
            EXPECT_EQ(document["header"]["depth"], (*read)["header"]["depth"]);
            ASSERT_EQ(document["layers"].size(), (*read)["layers"].size());
            for (const json& layer : (*read)["layers"]) {
                // Layer indexes in the reading count from 1, the report's array from 0.
                const json& got = document["layers"][layer["index"].get<std::size_t>() - 1];
                // Colour types are compared where both sides have a PNG: a layer without one in
                // the reading, or one that the exporter skipped, says nothing here.
                if (layer.contains("png8") && !layer["png8"].is_null() && got.contains("exported")) {
                    EXPECT_EQ(got["exported"]["colour_type"], layer["png8"]["colour_type"]);
                    EXPECT_EQ(got["exported"]["bit_depth"], 8);
                }
            }
            continue;
        }
        if (outcome == "refused") {
            EXPECT_EQ(document["outcome"], "refused");
            EXPECT_FALSE(document.contains("layers"));
            continue;
        }
        if (outcome != "loaded") { // rejected or damaged
            EXPECT_EQ(document["outcome"], "failed");
            EXPECT_FALSE(document["error"].get<std::string>().empty());
            // The same error text has to reach both the report and standard error, where the
            // file's path stands before it.
            EXPECT_TRUE(Contains(run.err, psd + ": " + document["error"].get<std::string>())) << run.err;
            continue;
        }
        const bool exported = LoadsWithoutRepeatedNames(psd);
        EXPECT_EQ(document["outcome"], exported ? "exported" : "repeated-names");

        const json& layers = document["layers"];
        ASSERT_EQ(layers.size(), expected["layers"].size());
        // Drops the four characters of ".psd"; the PNG names start with what is left.
        const std::string base = name.substr(0, name.size() - 4);
        // The groups around each record, from the expected section types: from the top down a
        // folder (1, 2) opens a group and a closing marker (3) ends it.
        std::vector<bool> inHiddenGroup(layers.size(), false);
        std::vector<std::size_t> open;
        // Records are stored from the bottom layer up, so walking from the last one meets a
        // group's folder before its contents. The decrement inside the condition ends the loop
        // after index 0 without the unsigned index wrapping around.
        for (std::size_t i = layers.size(); i-- > 0;) {
            const json& want = expected["layers"][i];
            // The open groups are looked at before this record is pushed or popped. A folder is
            // therefore not counted as inside itself, while the closing marker still counts as
            // inside the group it ends. One hidden group at any depth is enough.
            for (std::size_t folder : open)
                if (expected["layers"][folder]["flags"].get<int>() & 2) inHiddenGroup[i] = true;
            const int type = want["section_type"].is_number() ? want["section_type"].get<int>() : -1;
            if (type == 1 || type == 2) open.push_back(i);
            // A closing marker without an open folder is ignored, since popping an empty vector is
            // undefined.
            if (type == 3 && !open.empty()) open.pop_back();
        }
        std::uintmax_t pngs = 0, bytes = 0;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const json& layer = layers[i];
            const json& want = expected["layers"][i];
            SCOPED_TRACE(testing::Message() << "layer " << i + 1);
            const std::string stored = CleanedName(LayerName(want));
            EXPECT_EQ(layer["index"], want["index"]);
            ExpectText(layer, "name", stored);
            for (const char* side : {"top", "left", "bottom", "right"})
                EXPECT_EQ(layer["rect"][side], want[side]) << side;
            EXPECT_EQ(layer["flags"], want["flags"]);
            EXPECT_EQ(layer["group_marker"], want["group_marker"]);

            // This is the layer's own flag alone. A visible layer inside a hidden group is still
            // expected to have a PNG below; being in such a group matters just to its warnings.
            const bool hidden = (want["flags"].get<int>() & 2) != 0;
            // Warnings: none for what does not show; a layer's blend mode other than normal.
            ASSERT_TRUE(layer["warnings"].is_array()) << layer.dump();
            const std::vector<std::string> warnings = layer["warnings"];
            if (hidden) {
                EXPECT_TRUE(warnings.empty()) << layer.dump();
            }
            const bool blendMode =
                std::find(warnings.begin(), warnings.end(), "blend-mode") != warnings.end();
            // Whether the blend-mode warning is there is checked in both directions, but for
            // layers that show. Group markers and visible layers in hidden groups are left open
            // here, and hidden layers were covered above by the empty list.
            if (!want["group_marker"].get<bool>() && !hidden && !inHiddenGroup[i]) {
                EXPECT_EQ(blendMode, want["blend_key"] != "norm") << layer.dump();
            }
            const bool empty = want["width"] == 0 || want["height"] == 0;
            if (!hidden && !empty) {
                // With repeated names nothing is written, yet the skipped entry still tells the
                // file name and colour type the PNG would have had. The same checks therefore run
                // on either object, and only the size needs a real file.
                const json& png = exported ? layer["exported"] : layer["skipped"];
                ASSERT_TRUE(png.is_object()) << layer.dump();
                if (!exported) {
                    EXPECT_EQ(png["reason"], "not-written");
                }
                // Left comes before top in the name, the reverse of the order in the report's
                // rectangles: a layer at left 12 and top 30 ends in "(12,30).png". The stored name
                // is used as raw bytes, since that is how the file is named on disk.
                const std::string file = base + "_" + stored + "(" + std::to_string(want["left"].get<int>()) +
                                         "," + std::to_string(want["top"].get<int>()) + ").png";
                ExpectText(png, "file", file);
                EXPECT_EQ(png["colour_type"], want["image_colour_type"]);
                if (exported) {
                    EXPECT_EQ(png["bytes"], FileSize(dir / file));
                    // FileSize() gives 0 for a missing file, so a report of 0 bytes would match it
                    // above; this line rules that out.
                    EXPECT_GT(png["bytes"].get<std::uintmax_t>(), 0u);
                    ++pngs;
                    bytes += png["bytes"].get<std::uintmax_t>();
                }
            } else {
                ASSERT_FALSE(layer.contains("exported")) << layer.dump();
                // The order of the reasons matters: an empty group marker is "group-marker" even
                // if hidden, then a hidden layer is "hidden" even if empty, and "no-pixels" is
                // left for visible empty layers.
                const std::string reason = empty && want["group_marker"] ? "group-marker"
                                           : hidden                      ? "hidden"
                                                                         : "no-pixels";
                EXPECT_EQ(layer["skipped"]["reason"], reason);
            }
            ++layersChecked;
        }
        // For a document with repeated names both sums are still 0, so this also checks that the
        // report counts no PNG there.
        EXPECT_EQ(document["png_files"], pngs);
        EXPECT_EQ(document["png_bytes"], bytes);
    }
    EXPECT_GT(layersChecked, 0);
}

// Two of the six layers give a PNG: Paper, opaque and so RGB, and the layer named with the byte
// 0xE9, which is not UTF-8 and has alpha 0 and so is RGBA. The others are one hidden layer, two
// group markers and one without pixels. The counts and layer indexes in the tests below rest on
// this order.
TTestDocument Poster() {
    TTestDocument doc;
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                  test::Hidden(TTestLayer::Solid("Sketch", 0, 0, 4, 4, 0, 0, 0)),
                  TTestLayer::GroupEnd(),
                  TTestLayer::Solid("Caf\xE9", 12, 30, 5, 3, 200, 10, 20, 0),
                  TTestLayer::GroupFolder("Group"),
                  TTestLayer::Solid("Empty", 0, 0, 0, 0, 0, 0, 0)};
    return doc;
}

// The paths are initialised from dir, so dir has to be declared before them. Each test starts with
// a fresh folder holding poster.psd, which a test may overwrite with another document.
class ExportReportTest : public ::testing::Test {
  protected:
    void SetUp() override { test::WriteFileBytes(poster, test::WritePsd(Poster())); }
    test::TTempDir dir;
    std::string poster = dir / "poster.psd";
    std::string report = dir / "report.json";
};

// Placement options move each PNG: the report gives both rectangles, the options, and empty
// for a layer they leave without a visible pixel.
TEST_F(ExportReportTest, PlacedRectanglesAndTheOptionsAreReported) {
    TTestDocument doc;
    // Paper is opaque, so trimming leaves its 8 by 8 pixels. Gone has alpha 0 throughout, so
    // trimming leaves nothing of it and it is skipped as "empty", which is not the "no-pixels" of
    // a layer whose rectangle is empty.
    doc.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                  TTestLayer::Solid("Gone", 2, 2, 4, 4, 9, 9, 9, 0)};
    test::WriteFileBytes(poster, test::WritePsd(doc));
    const auto run =
        Export({"--yes", "--scale", "0.5", "--padding", "1", "--extent", "trim", "--report", report, poster},
               kPlainLocale);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "skipped 1 layer (1 empty)")) << run.out;
    const json out = ReadJson(report);
    EXPECT_EQ(out["options"], json::parse(R"({"extent": "trim", "padding": 1, "scale": "1/2"})"));
    const json& layers = out["documents"][0]["layers"];
    EXPECT_EQ(layers[0]["rect"], json::parse(R"({"top": 0, "left": 0, "bottom": 8, "right": 8})"));
    // Half of 0 to 8 is 0 to 4, and one pixel of padding on each side makes it -1 to 5. The file
    // name below takes its position from this rectangle, not from the stored one.
    EXPECT_EQ(layers[0]["placed"], json::parse(R"({"top": -1, "left": -1, "bottom": 5, "right": 5})"));
    EXPECT_EQ(layers[0]["exported"]["file"], "poster_Paper(-1,-1).png");
    // The same kind of opaque layer gives an RGB file without padding; the transparent border is
    // what brings in the alpha channel.
    EXPECT_EQ(layers[0]["exported"]["colour_type"], "RGBA");
    EXPECT_EQ(layers[1]["skipped"], json::parse(R"({"reason": "empty"})"));
    EXPECT_TRUE(test::FileExists(dir / "poster_Paper(-1,-1).png"));
}

TEST_F(ExportReportTest, EveryDocumentOfABatchGetsItsOutcome) {
    // The two names differ in case alone and the layers share one position, so their PNG names
    // would be one file where case is ignored. The exporter has to treat them as repeated.
    TTestDocument repeated;
    repeated.layers = {TTestLayer::Solid("Logo", 0, 0, 2, 2, 1, 1, 1),
                       TTestLayer::Solid("logo", 0, 0, 2, 2, 1, 1, 1)};
    test::WriteFileBytes(dir / "repeated.psd", test::WritePsd(repeated));
    TTestDocument grey = Poster();
    grey.mode = 4; // CMYK
    test::WriteFileBytes(dir / "grey.psd", test::WritePsd(grey));
    TTestDocument damaged = Poster(); // the first layer's red channel claims more than the file holds
    damaged.layers[0].channels[0].lengthOverride = 1 << 20;
    test::WriteFileBytes(dir / "damaged.psd", test::WritePsd(damaged));
    test::WriteFileBytes(dir / "kept.psd", test::WritePsd(Poster()));
    // The run below has no --yes, so this existing project file raises the overwrite question.
    // Without a terminal to ask on, the document is given up and the file has to keep its text.
    test::WriteText(dir / "kept.KVX", "old");
    // The second PNG of this one cannot be replaced: its first PNG stays written.
    test::WriteFileBytes(dir / "locked.psd", test::WritePsd(Poster()));
    test::WriteText(dir / "locked_Caf\xE9(12,30).png", "protected");
    ASSERT_EQ(::chmod((dir / "locked_Caf\xE9(12,30).png").c_str(), 0444), 0);

    // The report keeps the order of the arguments, and the checks below pick the documents by
    // their place in this list, 0 to 5.
    const std::vector<std::string> files = {poster,           dir / "damaged.psd",
                                            dir / "grey.psd", dir / "repeated.psd",
                                            dir / "kept.psd", dir / "locked.psd"};
    std::vector<std::string> arguments = {"--jobs", "1", "--report", report};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto run = Export(arguments, kPlainLocale);
    EXPECT_EQ(run.status, 1);

    // One summary line, for the one file exported, then the run's totals.
    const std::uintmax_t bytes =
        FileSize(dir / "poster_Paper(0,0).png") + FileSize(dir / "poster_Caf\xE9(12,30).png");
    ASSERT_GT(bytes, 0u);
    // The totals include the export that failed midway: two PNGs of poster.psd and the one
    // locked.psd wrote before its error make 3, although just one file counts as exported.
    EXPECT_EQ(run.out, poster + ": wrote " + dir / "poster.KVX" + " and 2 PNG files, 2 changed (" +
                           Grouped(bytes) +
                           " bytes); skipped 4 layers (1 hidden, 2 group markers, 1 without pixels)\n"
                           "6 files: 1 exported, 5 failed; 3 PNG files, 3 changed\n");

    const json documents = ReadJson(report)["documents"];
    ASSERT_EQ(documents.size(), files.size());
    for (std::size_t d = 0; d < files.size(); ++d)
        EXPECT_EQ(documents[d]["file"], files[d]);

    const json& exported = documents[0];
    EXPECT_EQ(exported["outcome"], "exported");
    EXPECT_EQ(exported["project_file"], dir / "poster.KVX");
    EXPECT_EQ(exported["png_files"], 2);
    EXPECT_EQ(exported["png_files_changed"], 2);
    EXPECT_EQ(exported["png_bytes"], bytes);
    EXPECT_EQ(exported["no_longer_exported"], json::array());
    EXPECT_EQ(exported["header"], json::parse(R"({"version": 1, "colour_mode": "RGB", "depth": 8})"));
    const json& layers = exported["layers"];
    ASSERT_EQ(layers.size(), 6u);
    // The whole object is compared, so a key added to the report's layers fails here too. The size
    // is put into the text because it depends on the compression.
    EXPECT_EQ(layers[0], json::parse(R"({"index": 1, "name": "Paper",
        "rect": {"top": 0, "left": 0, "bottom": 8, "right": 8},
        "placed": {"top": 0, "left": 0, "bottom": 8, "right": 8}, "flags": 0, "group_marker": false,
        "warnings": [], "exported": {"file": "poster_Paper(0,0).png", "colour_type": "RGB", "bit_depth": 8, "changed": true, "bytes": )" +
                                     std::to_string(FileSize(dir / "poster_Paper(0,0).png")) + "}}"));
    EXPECT_EQ(layers[1]["skipped"], json::parse(R"({"reason": "hidden"})"));
    EXPECT_EQ(layers[2]["group_marker"], true);
    EXPECT_EQ(layers[2]["skipped"], json::parse(R"({"reason": "group-marker"})"));
    // A name that is not UTF-8: shown with U+FFFD, its bytes in hex.
    EXPECT_EQ(layers[3]["name"], "Caf\xEF\xBF\xBD");
    EXPECT_EQ(layers[3]["name_hex"], "436166e9");
    EXPECT_EQ(layers[3]["exported"]["file_hex"], Hex("poster_Caf\xE9(12,30).png"));
    EXPECT_EQ(layers[3]["exported"]["colour_type"], "RGBA");
    EXPECT_EQ(layers[4]["skipped"]["reason"], "group-marker");
    EXPECT_EQ(layers[5]["skipped"]["reason"], "no-pixels");

    EXPECT_EQ(documents[1]["outcome"], "failed");
    const std::string damagedError = documents[1]["error"];
    EXPECT_TRUE(Contains(damagedError, "damaged or truncated")) << damagedError;
    EXPECT_TRUE(Contains(run.err, dir / "damaged.psd: " + damagedError + "; nothing written\n")) << run.err;
    EXPECT_FALSE(documents[1].contains("layers"));

    EXPECT_EQ(documents[2]["outcome"], "refused");
    EXPECT_EQ(documents[2]["reason"],
              "not an RGB or greyscale PSD or PSB file of 8 or 16 bits per sample (CMYK)");
    EXPECT_EQ(documents[2]["header"], json::parse(R"({"version": 1, "colour_mode": "CMYK", "depth": 8})"));
    EXPECT_FALSE(documents[2].contains("layers"));

    EXPECT_EQ(documents[3]["outcome"], "repeated-names");
    // Only the later layer of the pair is listed: index 2 is "logo", while "Logo" before it is not
    // named.
    EXPECT_EQ(documents[3]["repeated_names"], json::parse(R"([{"index": 2, "name": "logo"}])"));
    EXPECT_EQ(documents[3]["layers"][0]["skipped"]["reason"], "not-written");
    EXPECT_EQ(documents[3]["png_files"], 0);

    EXPECT_EQ(documents[4]["outcome"], "project-file-exists");
    EXPECT_TRUE(Contains(documents[4]["reason"], "no terminal")) << documents[4].dump();
    EXPECT_EQ(test::ReadText(dir / "kept.KVX"), "old");

    const json& locked = documents[5];
    EXPECT_EQ(locked["outcome"], "failed");
    // The error contains the path with the byte 0xE9, so the message itself is not UTF-8 and needs
    // the same hex form as a name.
    ASSERT_TRUE(locked.contains("error_hex"));
    ExpectText(locked, "error", "Cannot create file " + dir / "locked_Caf\xE9(12,30).png");
    EXPECT_EQ(locked["png_files"], 1);
    EXPECT_TRUE(locked["layers"][0].contains("exported"));
    EXPECT_EQ(locked["layers"][3]["skipped"]["reason"], "not-written");

    // The same run with --quiet: the errors alone, the same report, but for the PNG files, which
    // are all there already with the same bytes: none changed.
    json unchanged = ReadJson(report);
    for (json& document : unchanged["documents"]) {
        if (document.contains("png_files_changed")) document["png_files_changed"] = 0;
        if (!document.contains("layers")) continue;
        for (json& layer : document["layers"])
            if (layer.contains("exported")) layer["exported"]["changed"] = false;
    }
    // Without --yes a project file left by the first run would raise the overwrite question and
    // change the outcome to "project-file-exists". Removing a file that is not there is no error,
    // so it does not matter whether the failed export of locked.psd left one.
    std::filesystem::remove(dir / "poster.KVX");
    std::filesystem::remove(dir / "locked.KVX");
    arguments.insert(arguments.begin(), "--quiet");
    const auto quiet = Export(arguments, kPlainLocale);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, run.err);
    EXPECT_EQ(ReadJson(report), unchanged);
}

TEST_F(ExportReportTest, ListedAndOnlyLayerInfoDocuments) {
    auto list = Export({"--list", "--report", report, poster});
    EXPECT_EQ(list.status, 0) << list.err;
    json document = ReadJson(report)["documents"][0];
    EXPECT_EQ(document["outcome"], "listed");
    EXPECT_EQ(document["layers"][0]["skipped"], json::parse(R"({"reason": "not-written",
        "file": "poster_Paper(0,0).png", "colour_type": "RGB", "bit_depth": 8})"));
    EXPECT_EQ(test::FolderEntries(dir.Path()), (std::vector<std::string>{"poster.psd", "report.json"}));

    // The project file is written without the images. The two layers that would give PNGs are the
    // "2 images not read", and with 1 hidden, 2 markers and 1 without pixels they make up the 6
    // skipped. A hidden layer keeps its own reason, as the check on the second layer shows.
    auto info = Export({"--only-layer-info", "--report", report, poster});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out,
              poster + ": wrote " + dir / "poster.KVX" +
                  " and 0 PNG files; skipped 6 layers (1 hidden, 2 group markers, 1 without pixels, "
                  "2 images not read)\n");
    document = ReadJson(report)["documents"][0];
    EXPECT_EQ(document["outcome"], "exported");
    EXPECT_EQ(document["layers"][0]["skipped"]["reason"], "only-layer-info");
    EXPECT_EQ(document["layers"][1]["skipped"]["reason"], "hidden");
}

// The cases are a folder that does not exist, a file used as a folder, a folder in place of the
// report and a read-only file. They share one directory, and its listing after each run would show
// a project file or PNG written before the report was tried.
TEST_F(ExportReportTest, AReportThatCannotBeWrittenFailsBeforeAnyExport) {
    ASSERT_TRUE(std::filesystem::create_directory(dir / "folder"));
    test::WriteText(dir / "locked.json", "old report");
    ASSERT_EQ(::chmod((dir / "locked.json").c_str(), 0444), 0);
    struct Case {
        std::string path, error;
    } cases[] = {
        {dir / "missing/report.json", "Folder not found"},
        {dir / "poster.psd/report.json", "Folder not found"},
        {dir / "folder", "File access denied"},
        {dir / "locked.json", "File access denied"},
    };
    for (const auto& c : cases) {
        auto run = Export({"--report", c.path, poster});
        EXPECT_EQ(run.status, 1) << c.path;
        EXPECT_EQ(run.err, c.path + ": " + c.error + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(test::FolderEntries(dir.Path()),
                  (std::vector<std::string>{"folder", "locked.json", "poster.psd"}));
        EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    }
    EXPECT_EQ(test::ReadText(dir / "locked.json"), "old report");
}

// A report path that names a document given, the project file an export writes or a name its
// PNG files can have is refused before anything is read or written, whatever its spelling and
// through any link, naming both; a report beside them under another name is written.
TEST_F(ExportReportTest, AReportOverADocumentOrAnExportIsRefused) {
    const std::string second = dir / "second.psd";
    test::WriteFileBytes(second, test::WritePsd(Poster()));
    ASSERT_TRUE(std::filesystem::create_directory(dir / "sub"));
    // Three other ways to reach poster.psd: a symbolic link, a hard link, which has no target path
    // to resolve and is the same file under a second name, and the link sub/up, which leads back
    // to the main folder. Comparing path texts would miss them.
    std::filesystem::create_symlink(poster, dir / "link.psd");
    std::filesystem::create_hard_link(poster, dir / "hard.psd");
    std::filesystem::create_symlink("..", dir / "sub/up");
    const std::string refusal = "; nothing was read or written\n";
    // The message starts with the report path as given and then names the document as it was
    // given, not the target of its link: with link.psd as the argument it says link.psd, and the
    // project file it protects is link.KVX. The text file shows that an argument is protected
    // before anyone looks at whether it is a PSD.
    const struct {
        std::string report;
        std::vector<std::string> arguments;
        std::string replaced; // what the message names; empty: no refusal
    } cases[] = {
        {poster, {poster}, poster + ", a document to export"},
        {second, {poster, second}, second + ", a document to export"},
        {dir / "sub/../poster.psd", {poster}, poster + ", a document to export"},
        {dir / "sub/up/poster.psd", {"--list", poster}, poster + ", a document to export"},
        {poster, {"--watch", "--yes", dir / "link.psd"}, dir / "link.psd" + ", a document to export"},
        {dir / "link.psd", {poster}, poster + ", a document to export"},
        {dir / "hard.psd", {poster}, poster + ", a document to export"},
        {dir / "not-a-psd.txt", {dir / "not-a-psd.txt"}, dir / "not-a-psd.txt" + ", a document to export"},
        {dir / "poster.KVX", {"--yes", poster}, dir / "poster.KVX" + ", the project file of " + poster},
        {dir / "sub/up/poster.KVX",
         {"--list", poster},
         dir / "poster.KVX" + ", the project file of " + poster},
        {dir / "link.KVX",
         {dir / "link.psd"},
         dir / "link.KVX" + ", the project file of " + dir / "link.psd"},
        {dir / "poster_Paper(0,0).png",
         {poster},
         "a PNG file of " + poster + " (" + dir / "poster_*.png" + ")"},
        {dir / "sub/up/poster_x.png",
         {poster},
         "a PNG file of " + poster + " (" + dir / "poster_*.png" + ")"},
        // Into an output folder the project file and the PNGs are there; named by a pattern, a
        // PNG may have any name.
        {dir / "sub/poster.KVX",
         {"--output", dir / "sub", poster},
         dir / "sub/poster.KVX" + ", the project file of " + poster},
        {dir / "sub/poster_x.png",
         {"--output", dir / "sub", poster},
         "a PNG file of " + poster + " (" + dir / "sub/poster_*.png" + ")"},
        {dir / "Paper.png",
         {"--names", "{name}", poster},
         "a PNG file of " + poster + " (" + dir / "*.png" + ")"},
        {dir / "poster.json", {poster}, ""},
        {dir / "poster_x.json", {poster}, ""},
        {dir / "sub/poster_x.png", {poster}, ""},
        {dir / "poster.kvx.json", {poster}, ""},
    };
    const std::vector<std::uint8_t> psdBytes = test::WritePsd(Poster());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // Clears what an earlier case left, such as project files, PNGs and reports, but keeps the
        // documents, their links and sub. The name not-a-psd.txt does not contain ".psd", so it is
        // removed too and written anew below.
        for (const std::string& name : test::FolderEntries(dir.Path()))
            if (name.find(".psd") == std::string::npos && name != "sub") std::filesystem::remove(dir / name);
        // The loop above does not look inside sub, and one of the permitted cases writes its
        // report there.
        std::filesystem::remove(dir / "sub/poster_x.png");
        test::WriteText(dir / "not-a-psd.txt", "notes");
        const auto entriesBefore = test::FolderEntries(dir.Path());
        std::vector<std::string> arguments = {"--report", c.report};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The permitted cases are near misses: a .json name beside the PNGs, a PNG-like name in a
        // folder the export does not write to, and a name that merely starts like the project
        // file's.
        if (c.replaced.empty()) {
            auto run = Export(arguments);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadJson(c.report)["documents"][0]["outcome"], "exported");
            continue;
        }
        auto run = Export(arguments);
        // Status 2 tells this refusal of the command line from the 1 of a report that cannot be
        // written.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.report + ": the report would replace " + c.replaced + refusal);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(test::FolderEntries(dir.Path()), entriesBefore) << "something was written";
        EXPECT_EQ(test::ReadFileBytes(poster), psdBytes);
        EXPECT_EQ(test::ReadFileBytes(second), psdBytes);
        EXPECT_EQ(test::ReadText(dir / "not-a-psd.txt"), "notes");
    }
}

// Layers of noise: deflate cannot shorten them, so writing them takes a moment.
TTestDocument SlowDocument() {
    TTestDocument doc;
    // The fixed seed gives the same noise on each call and run, so a failure can be repeated with
    // the same bytes.
    std::mt19937 random(7);
    for (int i = 0; i < 4; ++i) {
        TTestLayer layer = TTestLayer::Solid("Noise" + std::to_string(i), 0, 0, 700, 700, 0, 0, 0);
        for (auto& channel : layer.channels)
            for (auto& sample : channel.samples)
                sample = static_cast<std::uint8_t>(random());
        doc.layers.push_back(std::move(layer));
    }
    return doc;
}

// Runs one slow document under four conditions, and a small one once: the progress line has to
// show on a terminal, and stay away for a quick file, with --quiet and without a terminal. The
// order matters, as the last run expects the PNGs that the earlier ones wrote.
TEST(ExportProgress, ShownOnlyOnATerminal) {
    if (!test::PseudoTerminalAvailable())
        GTEST_SKIP() << "no pseudo-terminal available: cannot give the exporter a terminal";
    test::TTempDir dir;
    const std::string psd = dir / "noise.psd";
    test::WriteFileBytes(psd, test::WritePsd(SlowDocument()));
    // The line appears at once instead of after a second.
    const test::TEnvironment now = {{"PSDKVX_PROGRESS_DELAY_MS", "0"}};
    // --yes is needed because the command runs again later, when noise.KVX exists and would raise
    // the overwrite question.
    const std::vector<std::string> command = {PSDKVX_EXPORT_EXE, "--yes", "--jobs", "1", psd};

    auto terminal = test::RunOnTerminal(command, now);
    EXPECT_EQ(terminal.status, 0) << terminal.err;
    EXPECT_TRUE(Contains(terminal.out, psd + ": wrote ")) << terminal.out;
    const std::string& shown = terminal.err;
    // The carriage return puts the line over the one before it, and the file is named without its
    // folder, unlike in the summary, which has the full path.
    EXPECT_TRUE(Contains(shown, "\rnoise.psd: ")) << shown;
    EXPECT_TRUE(Contains(shown, " of 4 PNG files written, ")) << shown;
    EXPECT_TRUE(Contains(shown, "B/s")) << shown;
    // Cleared at the end: spaces over the last line, the cursor back at its start.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\r');
    // The search starts before the final carriage return, so it finds the one that opened the last
    // line. What lies between the two has to be blanks, which means the progress text was wiped
    // and not just left behind.
    const std::size_t lastLine = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(lastLine, std::string::npos);
    EXPECT_EQ(shown.substr(lastLine + 1, shown.size() - lastLine - 2).find_first_not_of(' '),
              std::string::npos)
        << shown;

    // A file done within the second shows nothing.
    test::WriteFileBytes(dir / "small.psd", test::WritePsd(Poster()));
    auto quick = test::RunOnTerminal({PSDKVX_EXPORT_EXE, "--yes", dir / "small.psd"});
    EXPECT_EQ(quick.status, 0);
    EXPECT_EQ(quick.err, "");

    auto quiet = test::RunOnTerminal({PSDKVX_EXPORT_EXE, "--quiet", "--yes", "--jobs", "1", psd}, now);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");

    // The delay is still 0 here, so an empty standard error comes from the missing terminal and
    // not from the run being too short.
    auto logged = test::RunProgram(command, "/dev/null", now);
    EXPECT_EQ(logged.status, 0);
    EXPECT_EQ(logged.err, "");
    std::uintmax_t total = 0;
    for (int i = 0; i < 4; ++i)
        total += FileSize(dir / ("noise_Noise" + std::to_string(i) + "(0,0).png"));
    // The files were written by the runs before: the same bytes, so none changed.
    ASSERT_GT(total, 0u);
    EXPECT_EQ(logged.out, psd + ": 4 PNG files and " + dir / "noise.KVX" + " up to date\n");
}

// Ctrl+C at the overwrite question on a terminal keeps the project file, and what follows the
// question starts on a clean line: the progress line is not drawn again before the message.
TEST(ExportProgress, GoneWhenTheQuestionIsInterrupted) {
    if (!test::PseudoTerminalAvailable())
        GTEST_SKIP() << "no pseudo-terminal available: cannot give the exporter a terminal";
    test::TTempDir dir;
    const std::string psd = dir / "a.psd";
    test::WriteFileBytes(psd, test::WritePsd(Poster()));
    test::WriteText(dir / "a.KVX", "old");
    const test::TEnvironment now = {{"PSDKVX_PROGRESS_DELAY_MS", "0"}};
    const std::string prompt = " [y/N] ";
    // Sends the terminal's interrupt character once the prompt has appeared. Without --yes and
    // with a.KVX already there, the exporter has to ask. The status 130 is 128 plus 2, the number
    // of SIGINT, as shells report it.
    auto run = test::RunOnTerminal({PSDKVX_EXPORT_EXE, psd}, now, prompt, "\x03");
    EXPECT_EQ(run.status, 130) << run.err;
    const std::size_t asked = run.err.find(prompt);
    ASSERT_NE(asked, std::string::npos) << run.err;
    // Progress may well be drawn before the question, so only what follows the prompt is searched
    // for the message and for a redrawn line.
    const std::string after = run.err.substr(asked + prompt.size());
    EXPECT_TRUE(Contains(after, psd + ": " + dir / "a.KVX" + " kept; nothing written")) << after;
    EXPECT_FALSE(Contains(after, ": reading")) << after;
    EXPECT_EQ(test::ReadText(dir / "a.KVX"), "old");
}

} // namespace
} // namespace psdkvx
