// The reader on real PSD files, checked against values computed independently of this program.
#include "image/FormatRows.h"
#include "platform/RandomAccessFile.h"
#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"
#include "support/Sha256.h"
#include "support/TestLocale.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace psdkvx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Loads each PSD fixture through LoadPSD and holds the resulting table against readings kept as
// JSON: the outcome, the fields of the records, and SHA-256 hashes of the samples. Files that
// ag-psd's readings cover are passed over by the first test and go through their own, which
// converts rows between sample formats before hashing. Another test repeats the names under two
// locales. The last two feed shortened and altered bytes through Outcome, where a load, a refusal
// and an EPSDError are all acceptable ends.
const fs::path kFixtures = PSDKVX_FIXTURES_DIR;

// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in a TEST body,
// ahead of the first read of a fixture; in a helper it would leave only the helper.
#define SKIP_WITHOUT_FIXTURES()                                                                              \
    if (!fs::is_directory(kFixtures / "expected"))                                                           \
    GTEST_SKIP() << "the PSD fixtures are not at " << kFixtures << " (set PSDKVX_FIXTURES_DIR)"

std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Two digits make a byte: "436166" gives 0x43, 0x61, 0x66. The bound i + 1 drops an odd last
    // digit.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The stored Pascal-string bytes, as many as the table keeps.
std::string ExpectedStoredName(const json& want) {
    std::string name = Bytes(FromHex(want["name_hex"]));
    // The cut is by bytes and may split a multi-byte character, unlike the cut in ExpectedName.
    if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
    return name;
}

// The name the program should use: the Unicode name (UTF-8, cut at kMaxNameLength bytes on a
// character boundary) when the record has one, else the stored bytes.
std::string ExpectedName(const json& want) {
    // Only null falls back to the stored bytes; an empty unicode_name_hex is a name too and gives
    // an empty text.
    if (want["unicode_name_hex"].is_null()) return ExpectedStoredName(want);
    std::string text = Bytes(FromHex(want["unicode_name_hex"]));
    if (text.size() > kMaxNameLength) {
        // The text is longer than the limit here, so text[cut] exists: it is the first byte to be
        // dropped. If the lead byte of a two-byte é is the last one within the limit, text[cut] is
        // its second byte, cut steps back by one and the whole é goes.
        std::size_t cut = kMaxNameLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // text[cut] continues a character that starts before it
        text.resize(cut);
    }
    return text;
}

// The rows go into one running hash, so the result is that of width * height * 3 bytes in a row,
// with nothing between rows. That makes it comparable with the hash of one joined buffer in
// WrittenSampleHashes.
std::string ColourHash(const TPNGObject& image) {
    test::TSha256 hash;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        hash.Update(image.ColourRow(y), std::size_t{image.Width()} * 3);
    return hash.HexDigest();
}
std::string AlphaHash(const TPNGObject& image) {
    test::TSha256 hash;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        hash.Update(image.AlphaRow(y), image.Width());
    return hash.HexDigest();
}

// Hashes of the colour and alpha samples a PNG would be written from, from the filtered rows.
std::pair<std::string, std::string> WrittenSampleHashes(const TPixelRows& rows) {
    const std::vector<std::uint8_t> samples = test::UnfilteredSamples(rows);
    const std::size_t bpp = PngBytesPerPixel(rows);
    std::vector<std::uint8_t> colour, alpha;
    // Pixels must be 8-bit RGB or RGBA, as the first three bytes are taken for colour. With bpp 4
    // the pixel 10 20 30 255 sends 10 20 30 to colour and 255 to alpha. With bpp 3 alpha stays
    // empty, and its hash, that of no bytes, is not compared by CheckRecord.
    for (std::size_t i = 0; i + bpp <= samples.size(); i += bpp) {
        colour.insert(colour.end(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                      samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
        if (bpp == 4) alpha.push_back(samples[i + 3]);
    }
    test::TSha256 colourHash, alphaHash;
    colourHash.Update(colour.data(), colour.size());
    alphaHash.Update(alpha.data(), alpha.size());
    return {colourHash.HexDigest(), alphaHash.HexDigest()};
}

// Whole and InPieces must give the same decoded images, so CheckRecord treats them alike; for
// OnDemand it expects no Image and hashes the rows instead.
enum class TLoadMode {
    Whole,    // as OpenDocumentFile reads small files
    InPieces, // as it reads large ones
    OnDemand, // as the batch export reads them: rows decoded as they are written
};

// The count starts at 999 as a mark: a load that fails or is refused must leave it, and Outcome
// tells a refusal by it. A fixture with 999 layers would be mistaken for one.
struct TTable {
    std::uint16_t count = 999;
    std::unique_ptr<TPSDLayerRecordArray> layers = std::make_unique<TPSDLayerRecordArray>();
};

// Compares one record with its reading. A failed ASSERT leaves only this function, so the caller
// still goes on to the next layer.
void CheckRecord(const json& want, const TPSDLayerRecord& got, bool onlyInfo, TLoadMode mode) {
    SCOPED_TRACE("layer " + std::to_string(want["index"].get<int>()));
    EXPECT_EQ(got.StoredName, ExpectedStoredName(want));
    EXPECT_EQ(got.Name, ExpectedName(want));
    EXPECT_EQ(got.Top, want["top"].get<std::int32_t>());
    EXPECT_EQ(got.Left, want["left"].get<std::int32_t>());
    EXPECT_EQ(got.Bottom, want["bottom"].get<std::int32_t>());
    EXPECT_EQ(got.Right, want["right"].get<std::int32_t>());
    EXPECT_EQ(got.Width, want["width"].get<std::uint32_t>());
    EXPECT_EQ(got.Height, want["height"].get<std::uint32_t>());
    const json& channels = want["channels"];
    // Has to hold before the loop below, which indexes ChannelInfo by the expected number of
    // channels.
    ASSERT_EQ(got.ChannelCount, channels.size());
    // A record has one Compression for all its channels: the code of the last one, in stored
    // order, with an id from -1 to 2 and a known code. Codes 1, 1, 1 for channels 0, 1, 2 and then
    // 0 for channel -2 give 1. With no such channel it is 0.
    std::int16_t lastCode = 0;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const auto id = channels[k]["id"].get<std::int16_t>();
        EXPECT_EQ(got.ChannelInfo[k].ID, id);
        EXPECT_EQ(static_cast<std::uint32_t>(got.ChannelInfo[k].Length),
                  channels[k]["length"].get<std::uint32_t>());
        if (id >= -1 && id <= 2 && !channels[k]["code"].is_null())
            lastCode = channels[k]["code"].get<std::int16_t>();
    }
    // The explicit length of 4 takes the key as it is, with no need for a terminating zero.
    EXPECT_EQ(std::string(got.BlendMode.data(), 4), want["blend_key"].get<std::string>());
    EXPECT_EQ(got.Opacity, want["opacity"].get<int>());
    EXPECT_EQ(got.Clipping, want["clipping"].get<int>());
    EXPECT_EQ(got.Flags, want["flags"].get<int>());
    EXPECT_EQ(got.ExtraLength, want["extra_length"].get<std::int32_t>());
    EXPECT_EQ(got.Extras, want["extras"].get<std::string>());
    EXPECT_EQ(got.SectionType,
              want["section_type"].is_null() ? kSectionNone : want["section_type"].get<std::int32_t>());
    EXPECT_EQ(got.IsGroupMarker(), want["group_marker"].get<bool>());

    // Without the channel data there are no pixels and no code to report, so Compression must be 0
    // even where lastCode is not.
    if (onlyInfo) {
        EXPECT_EQ(got.Pixels(), nullptr);
        EXPECT_EQ(got.Compression, 0);
        return;
    }
    EXPECT_EQ(got.Compression, lastCode);
    ASSERT_NE(got.Pixels(), nullptr);
    const TPixelRows& pixels = *got.Pixels();
    EXPECT_EQ(pixels.Width(), got.Width);
    EXPECT_EQ(pixels.Height(), got.Height);
    // A null colour type stands for a layer without pixels, which still has a rows object, checked
    // above. The product is taken in 64 bits: in 32 bits 65536 * 65536 would wrap to 0 and pass
    // for empty.
    if (want["image_colour_type"].is_null()) {
        EXPECT_EQ(std::uint64_t{pixels.Width()} * pixels.Height(), 0u);
        return;
    }
    const bool rgba = want["image_colour_type"] == "RGBA";
    EXPECT_EQ(pixels.IsTransparent(), rgba);
    // The samples are recovered from the filtered rows, and the return is needed because the
    // checks after it read through Image, which is null in this mode.
    if (mode == TLoadMode::OnDemand) {
        EXPECT_EQ(got.Image, nullptr) << "no layer is decoded whole";
        const auto [colour, alpha] = WrittenSampleHashes(pixels);
        EXPECT_EQ(colour, want["rgb_sha256"].get<std::string>());
        if (rgba) {
            EXPECT_EQ(alpha, want["alpha_sha256"].get<std::string>());
        }
        return;
    }
    ASSERT_NE(got.Image, nullptr);
    const TPNGObject& image = *got.Image;
    EXPECT_EQ(image.IsTransparent(), rgba);
    EXPECT_EQ(ColourHash(image), want["rgb_sha256"].get<std::string>());
    if (rgba) {
        EXPECT_EQ(AlphaHash(image), want["alpha_sha256"].get<std::string>());
    }
}

// The fixtures read beyond the values of expected/, which take them for refused (16 bits,
// greyscale, PSB): what ag-psd reads from them (tests/psd/agpsd, made by
// scripts/check-agpsd.sh), by file name.
std::map<std::string, json> AgPsdReadings() {
    std::ifstream stream(PSDKVX_AGPSD_EXPECTED);
    std::map<std::string, json> files;
    // Keyed by file name, so that a test can ask whether a fixture is among these. A file that
    // cannot be read makes json::parse throw, which fails the test instead of leaving the map
    // empty.
    for (const json& file : json::parse(stream))
        files[file["file"]] = file;
    return files;
}

std::string Sha256(const std::vector<std::uint8_t>& bytes) {
    test::TSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.HexDigest();
}

std::vector<fs::path> ExpectedFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kFixtures / "expected"))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // directory_iterator gives no fixed order; sorting makes runs go through the files alike.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PsdFixtures, EveryFileGivesItsExpectedOutcome) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<fs::path> files = ExpectedFiles();
    // With no expected files the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    const std::map<std::string, json> wider = AgPsdReadings();
    for (const fs::path& file : files) {
        std::ifstream stream(file);
        const json want = json::parse(stream);
        const std::string name = want["file"];
        if (wider.count(name) != 0) continue; // WiderFilesHoldWhatAgPsdReads
        const std::string path = (kFixtures / name).string();
        const std::string outcome = want["outcome"];
        SCOPED_TRACE(name + " (" + outcome + ")");

        for (auto [onlyInfo, mode] : {std::pair{false, TLoadMode::Whole},
                                      {true, TLoadMode::Whole},
                                      {false, TLoadMode::InPieces},
                                      {true, TLoadMode::InPieces},
                                      {false, TLoadMode::OnDemand},
                                      {true, TLoadMode::OnDemand}}) {
            SCOPED_TRACE(onlyInfo ? "only layer info" : "with images");
            SCOPED_TRACE(mode == TLoadMode::Whole      ? "read whole"
                         : mode == TLoadMode::InPieces ? "read in pieces"
                                                       : "decoded on demand");
            TTable table;
            // Damage in the channel data is not reached when only the records are read.
            bool mustFail = outcome == "rejected" || outcome == "damaged";
            // Reading only the records gets past damage that lies after them. With a layer_count
            // of 5, records_read of 5 means the load must succeed, while 3 means the damage is
            // among the records and it must still fail.
            if (outcome == "damaged" && onlyInfo)
                mustFail = want["records_read"].get<int>() < want["layer_count"].get<int>();
            TReadResult read;
            try {
                // The file source is built here directly, where OpenDocumentFile would choose by
                // size, so that small fixtures also take the path of large ones.
                if (mode == TLoadMode::InPieces) {
                    const TRandomAccessFile opened(path);
                    read = LoadPSD(std::make_shared<TFileSource>(opened, path), path, {onlyInfo}, table.count,
                                   *table.layers);
                } else {
                    read = LoadPSD(
                        OpenDocumentFile(path), path,
                        {.OnlyLayerInfo = onlyInfo,
                         .Pixels = mode == TLoadMode::OnDemand ? TPixels::OnDemand : TPixels::Decoded},
                        table.count, *table.layers);
                }
            } catch (const EPSDError& error) {
                // A failure is right only where one is expected, and even then the message has to
                // name the file and the count has to be untouched.
                EXPECT_TRUE(mustFail) << error.what();
                EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
                EXPECT_EQ(table.count, 999);
                continue;
            }
            EXPECT_FALSE(mustFail) << "loaded";
            // A refusal comes back as a result, not as an exception. Comparing the two truths
            // catches both a refusal that was not expected and an expected one that did not come.
            EXPECT_EQ(read.Outcome == TReadOutcome::Refused, outcome == "refused");
            if (outcome == "refused") {
                EXPECT_EQ(table.count, 999);
                continue;
            }
            ASSERT_EQ(table.count, want["layer_count"].get<int>());
            // A damaged file whose records are all intact gets here when only they are read; its
            // layer count is checked, its records are not.
            if (outcome != "loaded") continue;
            const json& layers = want["layers"];
            ASSERT_EQ(layers.size(), table.count);
            // The table counts layers from 1 and the JSON array from 0, so layers[0] is held
            // against row 1.
            for (std::size_t i = 0; i < layers.size(); ++i)
                CheckRecord(layers[i], (*table.layers)[static_cast<int>(i) + 1], onlyInfo, mode);
        }
    }
}

// The 16-bit, greyscale and PSB fixtures: every record where ag-psd has it, every layer's PNG
// samples at 8 bits and (16-bit documents) at 16, as the rows of a batch export and the window's
// image hold them.
TEST(PsdFixtures, WiderFilesHoldWhatAgPsdReads) {
    SKIP_WITHOUT_FIXTURES();
    const std::map<std::string, json> wider = AgPsdReadings();
    // Pins the number of readings: the loop would not notice a lost entry, since it visits only
    // what the map holds.
    ASSERT_EQ(wider.size(), 4u);
    for (const auto& [name, want] : wider) {
        SCOPED_TRACE(name);
        const std::string path = (kFixtures / name).string();
        ASSERT_EQ(Sha256(test::ReadFileBytes(path)), want["sha256"]) << "the fixture changed";
        TTable decoded, onDemand;
        const TReadResult read = LoadPSD(OpenDocumentFile(path), path, {}, decoded.count, *decoded.layers);
        LoadPSD(OpenDocumentFile(path), path, {.Pixels = TPixels::OnDemand}, onDemand.count,
                *onDemand.layers);
        ASSERT_EQ(read.Outcome, TReadOutcome::Loaded);
        EXPECT_EQ(read.Header->Version, want["header"]["version"]);
        EXPECT_EQ(read.Header->ColourMode, want["header"]["colour_mode"]);
        EXPECT_EQ(read.Header->Depth, want["header"]["depth"]);
        const json& layers = want["layers"];
        ASSERT_EQ(decoded.count, layers.size());
        ASSERT_EQ(onDemand.count, layers.size());
        for (const json& layer : layers) {
            // This index is used as the table's row as it stands, without the + 1 that array
            // positions need.
            const int r = layer["index"];
            SCOPED_TRACE("layer " + std::to_string(r));
            const TPSDLayerRecord& record = (*onDemand.layers)[r];
            // For the record that ends a group only the section type is compared; its name, bounds
            // and pixels are passed over.
            if (layer.contains("group_end")) {
                EXPECT_EQ(record.SectionType, kSectionDivider);
                continue;
            }
            EXPECT_EQ(record.Name, layer["name"]);
            EXPECT_EQ(record.Top, layer["top"]);
            EXPECT_EQ(record.Left, layer["left"]);
            EXPECT_EQ(record.Bottom, layer["bottom"]);
            EXPECT_EQ(record.Right, layer["right"]);
            if (layer["png8"].is_null()) {
                EXPECT_EQ(std::uint64_t{record.Width} * record.Height, 0u);
                continue;
            }
            // TFormatRows is given a shared_ptr, but the record keeps the rows. The aliasing
            // constructor with an empty owner makes a pointer that frees nothing, so the onDemand
            // table must outlive it.
            const auto rows = std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), record.Pixels());
            TSampleFormat format = rows->Format();
            format.BitsPerSample = 8;
            const TFormatRows eight(rows, format);
            EXPECT_EQ(Sha256(test::UnfilteredSamples(eight)), layer["png8"]["sha256"]);
            EXPECT_EQ(format.Alpha,
                      layer["png8"]["colour_type"] == "RGBA" || layer["png8"]["colour_type"] == "GreyA");
            // The window's image: the same samples, grey shown as grey RGB.
            const TPNGObject& image = *(*decoded.layers)[r].Image;
            // Only the colour model may differ from the 8-bit format of the rows: a grey layer is
            // held as RGB, with the same depth and the same alpha.
            TSampleFormat shown = format;
            shown.Colour = TColourModel::RGB;
            EXPECT_EQ(image.Format(), shown);
            // Converting the image back to the layer's own format lets one hash serve for both: a
            // grey pixel held as 90 90 90 must come back as the single sample 90. This pointer
            // owns nothing either; the decoded table keeps the image.
            const auto imageRows = std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), &image);
            EXPECT_EQ(Sha256(test::UnfilteredSamples(TFormatRows(imageRows, format))),
                      layer["png8"]["sha256"]);
            if (layer["png16"].is_null()) continue;
            TSampleFormat stored = rows->Format();
            // Alpha stays only if both the rows and StoredDepthAlpha have it, so the PNG at the
            // stored depth may lack an alpha that the 8-bit one has. The flag can take alpha away
            // but not add it.
            stored.Alpha = stored.Alpha && record.StoredDepthAlpha;
            EXPECT_EQ(Sha256(test::UnfilteredSamples(TFormatRows(rows, stored))), layer["png16"]["sha256"]);
        }
    }
}

// The Unicode names of the records (Cyrillic, Shift_JIS, UTF-8, emoji and long names among
// them) become the names, in the C locale as in a UTF-8 one: text here is UTF-8 in every locale.
TEST(PsdFixtures, NamesAreTheUnicodeNamesInEveryLocale) {
    SKIP_WITHOUT_FIXTURES();
    for (const char* localeName : {"C", "C.UTF-8"}) {
        const test::TLocaleGuard locale(localeName);
        // The skip ends the whole test, not just this round, but "C" comes first, so its names
        // have been checked by then. The guard is made anew each round and restores the locale in
        // between.
        if (!locale.Ok()) GTEST_SKIP() << "the " << localeName << " locale is not installed";
        SCOPED_TRACE(localeName);
        for (const fs::path& file : ExpectedFiles()) {
            std::ifstream stream(file);
            const json want = json::parse(stream);
            if (want["outcome"] != "loaded") continue;
            const std::string name = want["file"];
            SCOPED_TRACE(name);
            TTable table;
            const std::string path = (kFixtures / name).string();
            LoadPSD(OpenDocumentFile(path), path, {.OnlyLayerInfo = true}, table.count, *table.layers);
            const json& layers = want["layers"];
            ASSERT_EQ(layers.size(), table.count);
            for (std::size_t i = 0; i < layers.size(); ++i) {
                const TPSDLayerRecord& got = (*table.layers)[static_cast<int>(i) + 1];
                EXPECT_EQ(got.Name, ExpectedName(layers[i])) << "layer " << i + 1;
                EXPECT_EQ(got.StoredName, ExpectedStoredName(layers[i])) << "layer " << i + 1;
            }
        }
    }
}

// Outcome of one load: the layer count, or -1 for an EPSDError, -2 for a refusal.
int Outcome(const std::vector<std::uint8_t>& bytes) {
    TTable table;
    try {
        LoadPSD(std::make_shared<TMemorySource>(bytes), "cut.psd", {false}, table.count, *table.layers);
    } catch (const EPSDError& error) {
        // rfind from position 0 can match only at the start, so this asks that the message begin
        // with the name given to LoadPSD.
        EXPECT_EQ(std::string(error.what()).rfind("cut.psd: ", 0), 0u) << error.what();
        return -1;
    }
    // A document with no layers gives 0 and counts as loaded. Exceptions other than EPSDError are
    // not caught here and fail the calling test.
    return table.count == 999 ? -2 : table.count;
}

TEST(PsdFixtures, EveryPrefixLoadsOrFailsCleanly) {
    SKIP_WITHOUT_FIXTURES();
    for (const char* name :
         {"rgb8-krita-extra-length.psd", "rgb8-zip.psd", "rgb8-gimp-packbits-overflow.psd"}) {
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> whole = test::ReadFileBytes((kFixtures / name).string());
        const int full = Outcome(whole);
        // The whole file must load, or there would be no count to hold the prefixes against.
        ASSERT_GT(full, 0);
        // Each length is loaded from the start, so the work grows with the square of the file's
        // size; fixtures added to the list should be small.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            // An exact-size copy, so that the sanitizer sees any read past the end.
            const std::vector<std::uint8_t> prefix(whole.begin(),
                                                   whole.begin() + static_cast<std::ptrdiff_t>(size));
            const int got = Outcome(prefix);
            // Loading needs every byte up to the last channel, so a prefix that loads loads it all.
            if (got >= 0) {
                EXPECT_EQ(got, full) << "prefix " << size;
            }
            // Shorter than the 26-byte header: refused, whatever bytes it holds.
            if (size < 26) {
                EXPECT_EQ(got, -2);
            }
        }
    }
}

TEST(PsdFixtures, EveryCorruptByteLoadsOrFailsCleanly) {
    SKIP_WITHOUT_FIXTURES();
    const std::vector<std::uint8_t> whole =
        test::ReadFileBytes((kFixtures / "rgb8-krita-extra-length.psd").string());
    // 0xFF flips all the bits of a byte and 0x80 only the top one: 0x01 becomes 0xFE, then 0x81.
    // Lengths and counts thus turn both very different and very large.
    for (std::uint8_t pattern : {std::uint8_t{0xFF}, std::uint8_t{0x80}}) {
        for (std::size_t at = 0; at < whole.size(); ++at) {
            // A fresh copy each time, so that exactly one byte differs from the fixture.
            std::vector<std::uint8_t> bytes = whole;
            bytes[at] ^= pattern;
            SCOPED_TRACE(at);
            // The returned number is dropped, but the check inside Outcome that an error's message
            // starts with the file name still applies.
            Outcome(bytes); // any outcome but a crash, a hang or another exception
        }
    }
}

} // namespace
} // namespace psdkvx
