// The reader on documents made by the test writer: one small fixture per case.
#include "image/PngWriter.h"
#include "platform/ByteSink.h"
#include "platform/FileErrors.h"
#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"
#include "support/TestLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// No test here loads a document of 77 layers, so a count that is still 77 was not written by the
// reader.
constexpr std::uint16_t kUntouchedCount = 77;
// Stands in record 1, the first that a load with layers would overwrite.
const char* const kUntouchedName = "left from before";

// A table as a caller holds it, with marks that show whether a load touched it.
struct TTable {
    std::uint16_t count = kUntouchedCount;
    // Held by pointer, so a table can be returned from Load by moving a pointer instead of the
    // records. It also makes TTable movable but not copyable.
    std::unique_ptr<TPSDLayerRecordArray> layers = std::make_unique<TPSDLayerRecordArray>();
    TTable() { (*layers)[1].Name = kUntouchedName; }
    // The index is the layer's number, counted from 1. The operator is not const, so tests that
    // hold a const TTable go through layers instead.
    TPSDLayerRecord& operator[](int i) { return (*layers)[i]; }
    // Compares the two marks and nothing else. A document without layers sets the count to 0 and
    // keeps the name, so it does not count as untouched.
    bool Untouched() const { return count == kUntouchedCount && (*layers)[1].Name == kUntouchedName; }
};

// A refused document returns normally with the marks in place, while EPSDError passes through to
// the caller. Tests that expect an error therefore call ReadPSD themselves, to keep hold of the
// table.
TTable Load(const std::vector<std::uint8_t>& bytes, bool onlyLayerInfo = false) {
    TTable table;
    ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {.OnlyLayerInfo = onlyLayerInfo}, table.count,
            *table.layers);
    return table;
}
TTable Load(const TTestDocument& document, bool onlyLayerInfo = false) {
    return Load(WritePsd(document), onlyLayerInfo);
}

// Values wrap at 256 through the cast. With start 0 and step 7, sample 36 is 252 and sample 37 is
// 259 - 256 = 3.
std::vector<std::uint8_t> Ramp(std::size_t n, int start, int step) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(start + step * static_cast<int>(i));
    return v;
}

// A width x height layer whose channels hold distinct ramps; alpha (if asked) has one 0.
TTestLayer RampLayer(const std::string& name, std::uint32_t width, std::uint32_t height,
                     TChannelCoding coding, std::vector<std::int16_t> ids) {
    TTestLayer layer;
    layer.name = name;
    // A left and top that are neither 0 nor equal, one of them negative, so that sizes have to
    // come from differences of the edges.
    layer.left = 3;
    layer.top = -2;
    layer.right = layer.left + static_cast<std::int32_t>(width);
    layer.bottom = layer.top + static_cast<std::int32_t>(height);
    const std::size_t n = std::size_t{width} * height;
    // The order of ids is the order in which the channels are stored, which lets a test put alpha
    // first or last.
    for (std::int16_t id : ids) {
        // Each id has its own start and step: alpha starts at 0 by 7, channel 0 at 40 by 2,
        // channel 1 at 80 by 3, channel 2 at 120 by 4. A plane that lands in the wrong place
        // therefore shows.
        std::vector<std::uint8_t> samples = id == -1 ? Ramp(n, 0, 7) : Ramp(n, 40 * (id + 1), id + 2);
        // Runs for PackBits to find.
        for (std::size_t i = 0; i < n / 3; ++i)
            samples[i] = samples[0];
        // By now the first third of the samples repeats sample 0. For 37 x 5 pixels that is 61 of
        // 185, and in the alpha channel they are all 0, which makes the layer transparent.
        layer.channels.push_back({id, coding, samples, {}, {}});
    }
    return layer;
}

// Picks one colour out of rows that store three bytes per pixel, so that it can be compared with
// the samples of one written channel. The channel must be 0, 1 or 2.
std::vector<std::uint8_t> ColourPlane(const TPNGObject& image, int channel) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        for (std::uint32_t x = 0; x < image.Width(); ++x)
            out.push_back(image.ColourRow(y)[3 * x + channel]);
    return out;
}
// Alpha rows are separate from the colour rows and hold one byte per pixel. The tests call this
// for images that are expected to have kept their alpha.
std::vector<std::uint8_t> AlphaPlane(const TPNGObject& image) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        out.insert(out.end(), image.AlphaRow(y), image.AlphaRow(y) + image.Width());
    return out;
}

TEST(PsdReader, RefusesOtherDocumentsSilently) {
    using TBytes = std::vector<std::uint8_t>;
    struct TCase {
        const char* what;
        std::function<void(TTestDocument&)> document;
        std::function<void(TBytes&)> bytes;
    } cases[] = {
        {"version 2", [](TTestDocument& d) { d.version = 2; }, nullptr},
        {"CMYK", [](TTestDocument& d) { d.mode = 4; }, nullptr},
        {"greyscale", [](TTestDocument& d) { d.mode = 1; }, nullptr},
        {"indexed", [](TTestDocument& d) { d.mode = 2; }, nullptr},
        {"16 bits", [](TTestDocument& d) { d.depth = 16; }, nullptr},
        {"1 bit", [](TTestDocument& d) { d.depth = 1; }, nullptr},
        {"signature", nullptr, [](TBytes& b) { b[3] = 'X'; }},
        {"empty file", nullptr, [](TBytes& b) { b.clear(); }},
        {"three bytes", nullptr, [](TBytes& b) { b.resize(3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDocument document;
        document.layers = {TTestLayer::Solid("a", 0, 0, 4, 4, 1, 2, 3)};
        if (c.document) c.document(document);
        TBytes bytes = WritePsd(document);
        if (c.bytes) c.bytes(bytes);
        // Silently means that ReadPSD returns without an exception and writes nothing. An
        // EPSDError would escape from Load and fail the test.
        for (bool onlyInfo : {false, true})
            EXPECT_TRUE(Load(bytes, onlyInfo).Untouched());
    }
}

// The count is stored in 16 bits and a negative one stands for its magnitude: 0xFFFD is -3 and
// gives 3 layers, 0xFF01 is -255 and gives 255, the most that is supported.
TEST(PsdReader, LayerCountRule) {
    struct TCase {
        // What the file claims is kept apart from the number of records really written, so counts
        // beyond the limit need no records to go with them.
        std::uint16_t stored;
        std::size_t written;
        int expected; // -1: rejected
    } cases[] = {{3, 3, 3},       {0xFFFD, 3, 3}, {0, 0, 0},      {0xFF01, 255, 255},
                 {0x8000, 0, -1}, {256, 0, -1},   {0xFF00, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TTestDocument document;
        for (std::size_t i = 0; i < c.written; ++i) {
            std::string name = "L"; // appended to, not "L" + ...: GCC 12 warns wrongly about that in Release
            name += std::to_string(i + 1);
            document.layers.push_back(TTestLayer::Solid(name, 0, 0, 2, 1, 9, 9, 9));
        }
        // Set after the layers are added, this replaces the count that would follow from them.
        document.storedLayerCount = c.stored;
        if (c.expected < 0) {
            // Repeats the rule for the error text. 0xFF00 is 65280, so 65536 - 65280 = 256 layers;
            // 0x8000 is its own magnitude and is reported as 32768.
            const int count = c.stored > 32768 ? 65536 - c.stored : c.stored;
            TTable table;
            try {
                // The rejected files hold no records at all, so the error has to come from the
                // count alone, before any record is read.
                ReadPSD(std::make_shared<TMemorySource>(WritePsd(document)), "case.psd",
                        {.OnlyLayerInfo = true}, table.count, *table.layers);
                ADD_FAILURE() << "loaded";
            } catch (const EPSDError& error) {
                EXPECT_EQ(std::string(error.what()), "case.psd: the document has " + std::to_string(count) +
                                                         " layers; at most 255 are supported");
            }
            EXPECT_TRUE(table.Untouched());
            continue;
        }
        TTable table = Load(document);
        ASSERT_EQ(table.count, c.expected);
        if (c.expected > 0) {
            // Looking at the last layer shows that the whole run of records was read in step, up
            // to number 255 in the largest case.
            EXPECT_EQ(table[c.expected].Name, "L" + std::to_string(c.expected));
            EXPECT_EQ(table[c.expected].Image->ColourRow(0)[0], 9);
        }
    }
}

TEST(PsdReader, DocumentsWithoutLayersLoadEmpty) {
    TTestDocument noSection;
    noSection.noLayerSection = true;
    // This document does have a layer, and its record stays in the file. Only the length in front
    // of it is set to 0, and the reader must go by that length.
    TTestDocument emptyInfo;
    emptyInfo.layers = {TTestLayer::Solid("a", 0, 0, 4, 4, 1, 2, 3)};
    std::vector<std::uint8_t> emptyInfoBytes = WritePsd(emptyInfo);
    // The layer info length follows the header and the three section lengths before it.
    for (int i = 38; i < 42; ++i)
        emptyInfoBytes[static_cast<std::size_t>(i)] = 0;
    for (const auto& bytes : {WritePsd(noSection), emptyInfoBytes}) {
        TTable table = Load(bytes);
        // Unlike a refused file, a readable one without layers does set the count, to 0, and
        // leaves the records alone.
        EXPECT_EQ(table.count, 0);
        EXPECT_EQ(table[1].Name, kUntouchedName);
    }
}

TEST(PsdReader, RecordFields) {
    TTestDocument document;
    // The explicit length is needed because the name begins with a zero byte, where a plain C
    // string would end. None of these bytes may be changed on the way.
    std::string binaryName("\x00\xFFz\xE9", 4);
    // A name is stored behind a length byte and padded to a multiple of 4. Length 3 fills 4 bytes
    // exactly, 4 needs padding up to 8, and 7 fills 8. 200 and 201 lie on both sides of the cut,
    // and 255 is the most a length byte can state.
    const std::size_t nameLengths[] = {0, 3, 4, 5, 7, 200, 201, 255};
    for (std::size_t length : nameLengths) {
        TTestLayer layer = TTestLayer::Solid(std::string(length, 'n'), -5, 7, 3, 2, 10, 20, 30);
        // A letter that depends on its position makes a shifted or wrongly cut name differ from
        // the expected one.
        for (std::size_t i = 0; i < length; ++i)
            layer.name[i] = static_cast<char>('a' + i % 26);
        document.layers.push_back(layer);
    }
    TTestLayer odd = TTestLayer::Solid(binaryName, 0, 0, 1, 1, 0, 0, 0);
    odd.blendKey = "mul ";
    odd.opacity = 128;
    odd.clipping = 1;
    // The two bits add up to the 10 expected below. The bit of value 2 is the one that IsHidden
    // looks at, as the other tested layers' flags show no such use.
    odd.flags = 2 | 8;
    // Mask data stands between the fixed fields and the name, so a reader that did not step over
    // these 20 bytes would find the wrong name.
    odd.maskData = std::vector<std::uint8_t>(20, 0x42);
    odd.extraLengthOverride = 99999; // the walk must not depend on it
    // Seven bytes of 1 claim far more characters than the three bytes behind the count could hold.
    // The Unicode name is therefore ignored and the stored one stays.
    odd.blocks = {{"lsct", {0, 0, 0, 0}}, {"lyid", {0, 0, 0, 5}}, {"luni", std::vector<std::uint8_t>(7, 1)}};
    document.layers.push_back(odd);
    // Bottom lies above top and right lies left of left. The edges have to be reported as stored,
    // while width and height become 0 and not negative or huge.
    TTestLayer inverted = TTestLayer::Solid("inverted", 0, 0, 0, 0, 0, 0, 0);
    inverted.top = 50;
    inverted.bottom = 10;
    inverted.left = -3;
    inverted.right = -20;
    // Alpha and one colour channel without samples, as there are no pixels to hold. The alpha
    // channel matters for the transparency check further down.
    inverted.channels = {{-1, TChannelCoding::Raw, {}, {}, {}}, {0, TChannelCoding::Raw, {}, {}, {}}};
    document.layers.push_back(inverted);
    // A layer of 2 x 2 pixels with no channels at all: its image must still have that size, filled
    // with zeros.
    TTestLayer noChannels = TTestLayer::Solid("none", 0, 0, 2, 2, 0, 0, 0);
    noChannels.channels.clear();
    document.layers.push_back(noChannels);

    // The record fields have to come out the same whether or not pixels are read; just the image
    // depends on the mode.
    for (bool onlyInfo : {false, true}) {
        SCOPED_TRACE(onlyInfo);
        TTable table = Load(document, onlyInfo);
        ASSERT_EQ(table.count, document.layers.size());
        for (std::size_t i = 0; i < std::size(nameLengths); ++i) {
            const TPSDLayerRecord& record = table[static_cast<int>(i) + 1];
            const std::string& written = document.layers[i].name;
            // Names of up to 200 bytes come back whole, and those of 201 and 255 lose what lies
            // beyond byte 200.
            EXPECT_EQ(record.Name, written.substr(0, 200));
            EXPECT_EQ(record.Left, -5);
            EXPECT_EQ(record.Top, 7);
            // Right and bottom follow from the position and size: -5 + 3 = -2 and 7 + 2 = 9.
            EXPECT_EQ(record.Right, -2);
            EXPECT_EQ(record.Bottom, 9);
            EXPECT_EQ(record.Width, 3u);
            EXPECT_EQ(record.Height, 2u);
            EXPECT_EQ(record.ChannelCount, 3);
            EXPECT_EQ(record.ChannelInfo[2].ID, 2);
            // Length covers the two bytes of the compression code as well as the 3 x 2 samples, so
            // it is 8 and not 6.
            EXPECT_EQ(record.ChannelInfo[2].Length, 2 + 6);
            EXPECT_EQ(std::string(record.BlendMode.data(), 4), "norm");
            EXPECT_EQ(record.Extras, "");
            EXPECT_EQ(record.SectionType, kSectionNone);
            // Without pixel reading the image pointer must be null, otherwise it must be set.
            EXPECT_EQ(record.Image == nullptr, onlyInfo);
            EXPECT_EQ(record.Compression, 0);
        }
        // The eight layers of the name lengths come first, so the odd one is number 9, the
        // inverted one 10 and the one without channels 11.
        const TPSDLayerRecord& o = table[static_cast<int>(std::size(nameLengths)) + 1];
        EXPECT_EQ(o.Name, binaryName);
        EXPECT_EQ(std::string(o.BlendMode.data(), 4), "mul ");
        EXPECT_EQ(o.Opacity, 128);
        EXPECT_EQ(o.Clipping, 1);
        EXPECT_EQ(o.Flags, 10);
        EXPECT_TRUE(o.IsHidden());
        // The wrong value is reported as it was stored, even though the reading did not follow it.
        EXPECT_EQ(o.ExtraLength, 99999);
        EXPECT_EQ(o.Extras, "lsct lyid luni ");
        // A section block with value 0 is present but marks no group, so the layer stays an
        // ordinary one.
        EXPECT_EQ(o.SectionType, 0);
        EXPECT_FALSE(o.IsGroupMarker());

        const TPSDLayerRecord& inv = table[static_cast<int>(std::size(nameLengths)) + 2];
        EXPECT_EQ(inv.Top, 50);
        EXPECT_EQ(inv.Bottom, 10);
        EXPECT_EQ(inv.Width, 0u);
        EXPECT_EQ(inv.Height, 0u);
        const TPSDLayerRecord& none = table[static_cast<int>(std::size(nameLengths)) + 3];
        EXPECT_EQ(none.ChannelCount, 0);
        EXPECT_EQ(none.Name, "none");
        if (!onlyInfo) {
            EXPECT_EQ(inv.Image->Width(), 0u);
            // A layer without width keeps the alpha plane its -1 channel gave it.
            EXPECT_TRUE(inv.Image->IsTransparent());
            ASSERT_EQ(none.Image->Width(), 2u);
            EXPECT_FALSE(none.Image->IsTransparent());
            EXPECT_EQ(ColourPlane(*none.Image, 1), std::vector<std::uint8_t>(4, 0));
        }
        EXPECT_EQ(table[256 - 1].Name, ""); // records past the count stay as they were
    }
}

TEST(PsdReader, AdditionalInformationBlocks) {
    // The expected extras list the block keys in file order with a space behind each. The section
    // is the number held in the first four bytes of an lsct or lsdk block.
    struct TCase {
        const char* what;
        std::vector<TTestBlock> blocks;
        std::string extras;
        std::int32_t section;
    } cases[] = {
        {"none", {}, "", kSectionNone},
        {"folder", {{"lsct", {0, 0, 0, 1, '8', 'B', 'I', 'M', 'p', 'a', 's', 's'}}}, "lsct ", 1},
        {"closed folder via lsdk", {{"lsdk", {0, 0, 0, 2}}}, "lsdk ", 2},
        {"divider", {{"lsct", {0, 0, 0, 3}}}, "lsct ", 3},
        {"last section block wins", {{"lsct", {0, 0, 0, 1}}, {"lsdk", {0, 0, 0, 3}}}, "lsct lsdk ", 3},
        {"short section block", {{"lsct", {0, 1}}}, "lsct ", kSectionNone},
        {"key with a zero byte",
         {{std::string("ab\0c", 4), {}}, {"lyid", {1, 2, 3}}},
         "ab lyid ",
         kSectionNone},
        {"odd lengths unrounded",
         {{"abcd", {1}}, {"efgh", {1, 2, 3}}, {"luni", {}}},
         "abcd efgh luni ",
         kSectionNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDocument document;
        TTestLayer layer = TTestLayer::Solid("x", 0, 0, 2, 2, 5, 6, 7);
        layer.flags = 16; // pixels irrelevant: not a group by itself
        layer.blocks = c.blocks;
        // The second layer is the proof that the walk ended at the right byte. A wrong step over
        // one block would garble this layer's name or its samples.
        document.layers = {layer, TTestLayer::Solid("after", 0, 0, 2, 2, 8, 8, 8)};
        TTable table = Load(document);
        ASSERT_EQ(table.count, 2);
        // A key is cut at its first zero byte, so the four bytes "ab", zero, "c" appear as "ab ".
        EXPECT_EQ(table[1].Extras, c.extras);
        EXPECT_EQ(table[1].SectionType, c.section);
        // Values 1 to 3 mark a group. Section blocks that are missing or shorter than four bytes
        // do not.
        EXPECT_EQ(table[1].IsGroupMarker(), c.section >= 1 && c.section <= 3);
        EXPECT_EQ(table[2].Name, "after");
        EXPECT_EQ(ColourPlane(*table[2].Image, 2), std::vector<std::uint8_t>(4, 8));
    }
}

// A layer with the stored name and a Unicode name block, then a block of another kind: the walk
// must find that one whatever the Unicode block held.
TTestLayer NamedLayer(const std::string& stored, std::vector<TTestBlock> nameBlocks) {
    // Two pixels coloured 1, 2, 3. ExpectNames reads the blue 3 back to see that pixel data is
    // still found after the names.
    TTestLayer layer = TTestLayer::Solid(stored, 0, 0, 2, 1, 1, 2, 3);
    layer.blocks = std::move(nameBlocks);
    // The section block has to come last: its value 0 is found only if the walk stepped over each
    // name block by the right length.
    layer.blocks.push_back({"lsct", {0, 0, 0, 0}});
    return layer;
}

// What the reader makes of one Unicode name case: the name, and whether the walk went on after it.
struct TNameCase {
    const char* what;
    std::string stored;
    std::vector<TTestBlock> blocks;
    std::string name;
};

void ExpectNames(const std::vector<TNameCase>& cases) {
    TTestDocument document;
    for (const auto& c : cases)
        document.layers.push_back(NamedLayer(c.stored, c.blocks));
    TTable table = Load(document);
    ASSERT_EQ(table.count, cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const TPSDLayerRecord& record = table[static_cast<int>(i) + 1];
        EXPECT_EQ(record.Name, cases[i].name);
        // The stored name is kept next to the Unicode one, in its own bytes and with the same
        // limit on length, whichever of the two ends up as Name.
        EXPECT_EQ(record.StoredName, cases[i].stored.substr(0, kMaxNameLength));
        EXPECT_EQ(record.SectionType, 0); // the block after the name block was found
        EXPECT_EQ(ColourPlane(*record.Image, 2), std::vector<std::uint8_t>(2, 3));
    }
}

const std::string kCyrillicCp1251 = "\xEF\xF0\xE8\xE2\xE5\xF2"; // "привет" as Windows-1251 stores it
const std::string kJapaneseSjis = "\x83\x8C\x83\x43\x83\x84\x81\x5B 1"; // "レイヤー 1" as Shift_JIS
// 41 characters, more than the 31 bytes that the tests keep of it as the stored name. The full
// text can then only come from the Unicode block.
const std::string kLongAscii = "Rainbow in foreground, duck in background";

// Names are converted to the encoding of the current locale, so what a layer is called depends on
// the guard set here. It must be in place before the document is loaded.
TEST(PsdReader, UnicodeNamesInAUtf8Locale) {
    test::TLocaleGuard locale("C.UTF-8");
    // Not each system has this locale installed. Without it the expected UTF-8 names could not be
    // produced, so the test is skipped and not failed.
    if (!locale.Ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    // 199 letters and a character of 2 bytes make 201. Cutting at 200 would leave half a
    // character, so the whole of it goes and 199 bytes remain.
    std::u16string over200(199, u'a');
    over200 += u"é"; // 2 bytes in UTF-8: byte 200 would split it
    // One letter fewer: 198 + 2 = 200 bytes, which fits and must not be shortened.
    std::u16string exactly200(198, u'a');
    exactly200 += u"é";
    // 198 letters and a character of 4 bytes make 202. The cut has to go back over the whole
    // character to byte 198.
    std::u16string emojiAcross(198, u'b');
    emojiAcross += u"👽";
    // The optional second argument of UnicodeNameBlock states a count other than the real one,
    // such as 7 for the six letters of the Cyrillic word. The third adds bytes behind the text.
    ExpectNames({
        {"Cyrillic stored as Windows-1251", kCyrillicCp1251, {UnicodeNameBlock(u"привет")}, "привет"},
        {"Japanese stored as Shift_JIS", kJapaneseSjis, {UnicodeNameBlock(u"レイヤー 1")}, "レイヤー 1"},
        {"long name cut by the writer",
         kLongAscii.substr(0, 31),
         {UnicodeNameBlock(u"Rainbow in foreground, duck in background")},
         kLongAscii},
        {"emoji as a surrogate pair", "?", {UnicodeNameBlock(u"👽 alien")}, "👽 alien"},
        {"ASCII under 32 bytes", "Sky", {UnicodeNameBlock(u"Sky")}, "Sky"},
        {"padded block", "x", {UnicodeNameBlock(u"ok", std::nullopt, 2)}, "ok"},
        {"odd padding", "x", {UnicodeNameBlock(u"ok", std::nullopt, 1)}, "ok"},
        {"trailing U+0000 dropped", "x", {UnicodeNameBlock(std::u16string(u"ab\0\0", 4))}, "ab"},
        {"inner U+0000 kept", "x", {UnicodeNameBlock(std::u16string(u"a\0b", 3))}, std::string("a\0b", 3)},
        {"last block counts", "x", {UnicodeNameBlock(u"first"), UnicodeNameBlock(u"second")}, "second"},
        {"cut on a character boundary", "x", {UnicodeNameBlock(over200)}, std::string(199, 'a')},
        {"exactly 200 bytes kept", "x", {UnicodeNameBlock(exactly200)}, std::string(198, 'a') + "é"},
        {"4-byte character past 200 bytes", "x", {UnicodeNameBlock(emojiAcross)}, std::string(198, 'b')},
        {"no block", "plain", {}, "plain"},
        // Malformed blocks: the stored name stays.
        {"count past the block", kCyrillicCp1251, {UnicodeNameBlock(u"привет", 7)}, kCyrillicCp1251},
        {"count past the file", "x", {UnicodeNameBlock(u"ab", 0x7FFFFFFF)}, "x"},
        {"odd length short of the count", "x", {{"luni", {0, 0, 0, 2, 0, 'a', 0}}}, "x"},
        {"block too short for a count", "x", {{"luni", {0, 0}}}, "x"},
        {"empty block", "x", {{"luni", {}}}, "x"},
        {"count of 0", "x", {UnicodeNameBlock(u"")}, "x"},
        {"only U+0000", "x", {UnicodeNameBlock(std::u16string(2, u'\0'))}, "x"},
        {"unpaired high surrogate",
         "x",
         {UnicodeNameBlock(std::u16string{u'a', char16_t{0xD83D}, u'b'})},
         "x"},
        {"high surrogate at the end", "x", {UnicodeNameBlock(std::u16string{u'a', char16_t{0xD83D}})}, "x"},
        {"lone low surrogate", "x", {UnicodeNameBlock(std::u16string{char16_t{0xDC7D}, u'a'})}, "x"},
        {"a malformed last block counts", "x", {UnicodeNameBlock(u"first"), UnicodeNameBlock(u"ab", 9)}, "x"},
    });
}

TEST(PsdReader, UnicodeNamesInTheCLocale) {
    test::TLocaleGuard locale("C");
    // Asserted and not skipped, because the C standard guarantees that the "C" locale exists.
    ASSERT_TRUE(locale.Ok());
    // ASCII is the same in every locale; other text cannot be spelled in ASCII: the stored bytes stay.
    ExpectNames({
        {"Cyrillic", kCyrillicCp1251, {UnicodeNameBlock(u"привет")}, kCyrillicCp1251},
        {"emoji", "?", {UnicodeNameBlock(u"👽")}, "?"},
        {"long ASCII name",
         kLongAscii.substr(0, 31),
         {UnicodeNameBlock(u"Rainbow in foreground, duck in background")},
         kLongAscii},
    });
}

TEST(PsdReader, DecodesEveryCodingIntoTheImage) {
    const TChannelCoding codings[] = {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip,
                                      TChannelCoding::ZipPredicted};
    for (TChannelCoding coding : codings) {
        // Alpha is stored first in one round and last in the other, since the order of channels
        // must not change the image.
        for (auto ids : {std::vector<std::int16_t>{-1, 0, 1, 2}, std::vector<std::int16_t>{0, 1, 2, -1}}) {
            SCOPED_TRACE(static_cast<int>(coding));
            TTestDocument document;
            // Odd sizes leave no row aligned by chance. The 129 pixels of the second layer are one
            // more than a single PackBits packet can hold, so a row cannot be one packet.
            TTestLayer layer = RampLayer("ramp", 37, 5, coding, ids);
            TTestLayer opaque = RampLayer("opaque", 129, 3, coding, ids);
            // Raises each 0 in the alpha channel to 1. One remaining 0 would be enough to keep the
            // alpha plane.
            for (auto& channel : opaque.channels)
                if (channel.id == -1)
                    for (auto& s : channel.samples)
                        s = static_cast<std::uint8_t>(std::max<int>(s, 1));
            document.layers = {layer, opaque};
            TTable table = Load(document);
            ASSERT_EQ(table.count, 2);
            for (int l = 1; l <= 2; ++l) {
                const TTestLayer& written = document.layers[static_cast<std::size_t>(l - 1)];
                const TPNGObject& image = *table[l].Image;
                ASSERT_EQ(image.Width(), written.Width());
                ASSERT_EQ(image.Height(), written.Height());
                // This is the code of the channel decoded last. It can be compared directly here
                // because all the channels of a layer share one coding.
                EXPECT_EQ(table[l].Compression, static_cast<std::int16_t>(coding));
                for (const auto& channel : written.channels) {
                    if (channel.id >= 0) {
                        EXPECT_EQ(ColourPlane(image, channel.id), channel.samples);
                    } else if (l == 1) {
                        // Checked for the first layer only, as the second one's alpha is expected
                        // to be dropped and leaves no plane to compare.
                        EXPECT_EQ(AlphaPlane(image), channel.samples);
                    }
                }
            }
            EXPECT_TRUE(table[1].Image->IsTransparent());
            // Alpha with no fully transparent pixel is dropped; colour stays.
            EXPECT_FALSE(table[2].Image->IsTransparent());
        }
    }
}

// A user mask between colour channels, stored data longer than the rows need, an alpha
// channel and a colour channel that store nothing, a repeated id, a layer of alpha alone, one
// without rows, and a group.
TTestDocument MixedChannelsDocument() {
    TTestDocument document;
    // 9 x 4 pixels, so each plane needs 36 samples; the vectors below are sized to that.
    TTestLayer layer = RampLayer("mixed", 9, 4, TChannelCoding::PackBits, {0, 1, 2});
    // Inserting at index 1 moves channel 1 to index 2, which is the entry given new stored bytes
    // below. The mask value 0xAB must not show up in any colour plane.
    layer.channels.insert(layer.channels.begin() + 1,
                          {-2, TChannelCoding::Raw, std::vector<std::uint8_t>(36, 0xAB), {}, {}});
    // Two bytes of code 0, then 36 samples and 5 extra bytes, 43 in all. A reader that moved on
    // after the 36 samples would take 0xEE for the next channel's code.
    std::vector<std::uint8_t> padded = {0, 0};
    padded.insert(padded.end(), 36, 0x11);
    padded.insert(padded.end(), 5, 0xEE);
    layer.channels[2].storedBytes = padded; // red, raw, with 5 bytes of padding
    // The vector is present but empty, so the channel is written with Length 0, without even a
    // compression code. That differs from leaving the stored bytes unset.
    layer.channels.push_back({-1, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{}, {}});
    // A second channel 2 with a constant value, so it is easy to tell which of the two the image
    // ended up with.
    layer.channels.push_back({2, TChannelCoding::Raw, std::vector<std::uint8_t>(36, 0x22), {}, {}});
    TTestLayer alphaOnly = RampLayer("alpha only", 6, 2, TChannelCoding::Raw, {-1});
    // Five wide and no rows: the width must survive although there is nothing to decode.
    TTestLayer flat = TTestLayer::Solid("flat", 0, 0, 5, 0, 1, 2, 3, 0);
    document.layers = {layer, alphaOnly, flat, TTestLayer::GroupEnd(), TTestLayer::GroupFolder("group")};
    return document;
}

// Progress counts layers as they are decoded, one at a time up to all of them; a stop asked for
// at any point ends the reading with nothing in the table.
TEST(PsdReader, WatchedReadingCountsLayersAndStopsOnRequest) {
    // All the layers with pixels have the same size, so none is singled out; which of them
    // finishes first does not matter to the checks, which look at counts alone.
    TTestDocument document;
    for (int i = 0; i < 6; ++i)
        document.layers.push_back(
            RampLayer("layer" + std::to_string(i), 300, 40, TChannelCoding::PackBits, {0, 1, 2, -1}));
    document.layers.push_back(TTestLayer::GroupEnd()); // no pixels: decoded from the start
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    const std::size_t total = document.layers.size();

    for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
        std::vector<std::size_t> counts;
        TReadOptions options{.Pixels = pixels};
        // The total is passed with each report and has to be the final number from the very first
        // one on.
        options.Watch.LayersDecoded = [&](std::size_t decoded, std::size_t of) {
            EXPECT_EQ(of, total);
            counts.push_back(decoded);
        };
        TTable table;
        ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count, *table.layers);
        ASSERT_EQ(table.count, total);
        // Checked before front and back are used, which are undefined on an empty vector.
        ASSERT_FALSE(counts.empty());
        EXPECT_EQ(counts.front(), 1u) << "the group end has no bands";
        EXPECT_EQ(counts.back(), total);
        for (std::size_t i = 1; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], counts[i - 1] + 1);
    }

    for (bool stop : {true, false}) {
        bool asked = false;
        TReadOptions options;
        // StopRequested answers the same each time it is asked. With true the first question
        // already ends the reading, so no layer may have reached the table.
        options.Watch.StopRequested = [&] {
            asked = true;
            return stop;
        };
        TTable table;
        if (stop) {
            // EReadStopped must come out of ReadPSD itself: a stopped reading is not a normal
            // return with fewer layers.
            EXPECT_THROW(ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count,
                                 *table.layers),
                         EReadStopped);
            EXPECT_TRUE(table.Untouched());
        } else {
            ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count, *table.layers);
            EXPECT_EQ(table.count, total);
        }
        EXPECT_TRUE(asked) << stop;
    }
}

TEST(PsdReader, ChannelBoundariesComeFromLength) {
    const TTestDocument document = MixedChannelsDocument();
    TTable table = Load(document);
    ASSERT_EQ(table.count, 5);
    const TPNGObject& mixed = *table[1].Image;
    // Channel 0 is stored before the mask and keeps its ramp. The next two checks cover channels
    // stored after it.
    EXPECT_EQ(ColourPlane(mixed, 0), document.layers[0].channels[0].samples);
    EXPECT_EQ(ColourPlane(mixed, 1), std::vector<std::uint8_t>(36, 0x11));
    EXPECT_EQ(ColourPlane(mixed, 2), std::vector<std::uint8_t>(36, 0x22)); // the later blue wins
    EXPECT_FALSE(mixed.IsTransparent()); // an alpha channel of Length 0 counts as absent
    EXPECT_EQ(table[1].Compression, 0);  // code of the last decoded channel

    const TPNGObject& alpha = *table[2].Image;
    ASSERT_TRUE(alpha.IsTransparent());
    EXPECT_EQ(AlphaPlane(alpha), document.layers[1].channels[0].samples);
    // A layer that stores alpha alone has colour planes of zeros, 6 x 2 = 12 samples in each.
    EXPECT_EQ(ColourPlane(alpha, 0), std::vector<std::uint8_t>(12, 0));

    EXPECT_EQ(table[3].Image->Width(), 5u);
    EXPECT_FALSE(table[3].Image->IsTransparent()); // no rows: no transparent sample
    for (int l : {4, 5}) {
        EXPECT_TRUE(table[l].IsGroupMarker());
        EXPECT_EQ(table[l].Image->Width(), 0u);
    }
    EXPECT_EQ(table[4].SectionType, kSectionDivider);
    EXPECT_EQ(table[5].SectionType, kSectionOpenFolder);
}

// The batch export's way of reading: layers are checked at load and their rows decoded only
// as the PNG writer asks for them. Any run of rows must give what decoding into an image gives.
TEST(PsdReader, RowsOnDemandMatchTheDecodedImage) {
    // The mixed document brings the irregular cases: padding, a mask, a repeated id, and layers
    // without pixels. The loop adds each coding in regular layers.
    std::vector<TTestDocument> documents = {MixedChannelsDocument()};
    for (TChannelCoding coding :
         {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::Zip, TChannelCoding::ZipPredicted}) {
        TTestDocument document;
        document.layers = {RampLayer("ramp", 37, 5, coding, {-1, 0, 1, 2}),
                           RampLayer("alpha last", 37, 5, coding, {0, 1, 2, -1}),
                           // Rows past several of the row-start checkpoints kept every 64 rows.
                           RampLayer("tall", 3, 200, coding, {0, 1, 2, -1})};
        // Alpha that never reaches 0 is dropped.
        TTestLayer opaque = RampLayer("opaque", 129, 3, coding, {-1, 0, 1, 2});
        // Index 0 is the alpha channel because -1 comes first in the ids of this layer.
        for (auto& sample : opaque.channels[0].samples)
            sample = std::max<std::uint8_t>(sample, 1);
        document.layers.push_back(opaque);
        // Zip rows from the middle start from where the inflation stood at a mark, kept every
        // 4 MiB of samples: here every 1024 rows (the last read below starts from it).
        if (coding == TChannelCoding::Zip || coding == TChannelCoding::ZipPredicted)
            document.layers.push_back(RampLayer("wide", 4096, 1030, coding, {0}));
        documents.push_back(document);
    }

    for (const TTestDocument& document : documents) {
        const std::vector<std::uint8_t> bytes = WritePsd(document);
        // The layers decoded whole are the reference. Both tables are filled from the same bytes,
        // so a difference can only come from the way of reading.
        const TTable decoded = Load(bytes);
        TTable onDemand;
        ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {.Pixels = TPixels::OnDemand},
                onDemand.count, *onDemand.layers);
        ASSERT_EQ(onDemand.count, decoded.count);
        for (int l = 1; l <= decoded.count; ++l) {
            const TPSDLayerRecord& want = (*decoded.layers)[l];
            const TPSDLayerRecord& got = (*onDemand.layers)[l];
            SCOPED_TRACE(want.Name);
            EXPECT_EQ(got.Compression, want.Compression);
            const TPNGObject& image = *want.Image;
            // Widening before the multiplication matters: two 32-bit sizes could wrap to 0 and a
            // large layer would pass for an empty one.
            if (std::uint64_t{image.Width()} * image.Height() == 0) {
                // Nothing to decode: the empty image itself, as always.
                ASSERT_NE(got.Image, nullptr);
                EXPECT_EQ(got.Image->IsTransparent(), image.IsTransparent());
                continue;
            }
            // Exactly one way is offered for a layer with pixels: its rows are set and its image
            // stays null.
            EXPECT_EQ(got.Image, nullptr) << "no layer is decoded whole";
            ASSERT_NE(got.Pixels(), nullptr);
            const TPixelRows& rows = *got.Pixels();
            ASSERT_EQ(rows.Width(), image.Width());
            ASSERT_EQ(rows.Height(), image.Height());
            EXPECT_EQ(rows.IsTransparent(), image.IsTransparent());
            // The expected bytes of the whole layer, row after row with alpha mixed in if it was
            // kept. A run of rows is then a plain slice of this vector.
            const std::vector<std::uint8_t> all = InterleavedSamples(image);
            EXPECT_EQ(UnfilteredSamples(rows), all);
            const std::size_t rowBytes = PngBytesPerPixel(rows) * rows.Width();
            const std::uint32_t h = rows.Height();
            // The first row, the last row, the lower half, and two runs near marks. Rows 63 to 65
            // cross the checkpoint at row 64, and rows 1026 and 1027 start shortly after the mark
            // at 1024. Layers too short for those start at 0, and min keeps the run inside the
            // layer. The first entry names std::pair, from which the list takes its type.
            for (auto [first, count] : {std::pair{0u, 1u},
                                        {h - 1, 1u},
                                        {h / 2, h - h / 2},
                                        {h > 70 ? 63u : 0u, std::min(3u, h)},
                                        {h > 1026 ? 1026u : 0u, std::min(2u, h)}}) {
                SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(count));
                const auto begin = all.begin() + static_cast<std::ptrdiff_t>(first * rowBytes);
                // Each run is asked for by itself and out of order, so a result must not depend on
                // which rows were read before.
                EXPECT_TRUE(
                    UnfilteredSamples(rows, first, count) ==
                    std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count * rowBytes)));
            }
        }
    }
}

// Freezes a layer's channel bytes so that its rectangle can change without the writer following.
void StoreAsIs(TTestLayer& layer) {
    // Has to be called before the rectangle is changed. The stored bytes are then fixed as raw
    // code 0 and the present samples, 12 per channel for a 4 x 3 layer, whatever size is declared
    // later.
    for (auto& channel : layer.channels) {
        std::vector<std::uint8_t> bytes = {0, 0};
        bytes.insert(bytes.end(), channel.samples.begin(), channel.samples.end());
        channel.storedBytes = bytes;
    }
}

TEST(PsdReader, HostileFilesGiveClearErrors) {
    using TBytes = std::vector<std::uint8_t>;
    struct TCase {
        const char* what;
        std::function<TBytes()> make;
        std::string text; // after "case.psd: "
        // True where the fault lies in the header or the records, which are read in both modes.
        // Faults in the channel data or the pixel size go unnoticed when only layer information is
        // asked for.
        bool alsoWithOnlyLayerInfo;
    };
    // Gives back a function and not the bytes, so a file is built when its case runs. The lambda
    // copies the change, because the parameter is gone by then.
    auto withLayer = [](std::function<void(TTestLayer&)> change) {
        return [change] {
            TTestDocument document;
            // The final 0 adds an alpha channel in front, so channels[k] has the id k - 1. That is
            // why the errors for index 1 speak of channel 0.
            TTestLayer layer = TTestLayer::Solid("first", 0, 0, 4, 3, 1, 2, 3, 0);
            change(layer);
            document.layers = {layer, TTestLayer::Solid("second", 0, 0, 2, 2, 1, 1, 1)};
            return WritePsd(document);
        };
    };
    const std::string damaged = "the file is damaged or truncated (";
    // Unlike the three-byte file that is refused silently, the first case has the signature and so
    // counts as a damaged PSD. Each text names the layer by its number from 1 and the channel by
    // its id.
    const TCase cases[] = {
        {"header cut short", [] { return TBytes{'8', 'B', 'P', 'S', 0, 1, 0}; },
         damaged + "the header is cut short)", true},
        {"300 layers",
         [] {
             TTestDocument d;
             // No record is written, so the limit must be applied to the count before anything is
             // looked for behind it.
             d.storedLayerCount = 300;
             return WritePsd(d);
         },
         "the document has 300 layers; at most 255 are supported", true},
        {"300 channels",
         [] {
             TTestDocument d;
             TTestLayer many = TTestLayer::GroupEnd();
             // The layer with too many channels is the second one, which shows that the error
             // gives the number of the layer at fault.
             many.channels.assign(300, {0, TChannelCoding::Raw, {}, {}, {}});
             d.layers = {TTestLayer::Solid("a", 0, 0, 1, 1, 0, 0, 0), many};
             return WritePsd(d);
         },
         "layer 2 declares 300 channels; at most 64 are supported", true},
        {"65 channels",
         [] {
             TTestDocument d;
             TTestLayer many = TTestLayer::GroupEnd();
             // One more than the 64 allowed. They are mask channels, so channels that end up in no
             // colour plane count against the limit too.
             many.channels.assign(65, {-2, TChannelCoding::Raw, {}, {}, {}});
             d.layers = {many};
             return WritePsd(d);
         },
         "layer 1 declares 65 channels; at most 64 are supported", true},
        {"records cut short",
         [] {
             TTestDocument d;
             d.layers = {TTestLayer::Solid("a", 0, 0, 1, 1, 0, 0, 0),
                         TTestLayer::Solid("b", 0, 0, 1, 1, 0, 0, 0)};
             TBytes bytes = WritePsd(d);
             // Header, three section lengths, layer info length and count take 44 bytes. The 80
             // that follow hold the first record whole and end inside the second.
             bytes.resize(26 + 12 + 4 + 2 + 60 + 20);
             return bytes;
         },
         damaged + "the file ends inside the record of layer 2)", true},
        {"alpha of Length 1", withLayer([](TTestLayer& l) { l.channels[0].storedBytes = TBytes{0}; }),
         damaged + "layer 1, channel -1: Length 1 cannot hold the compression code)", false},
        {"unknown code", withLayer([](TTestLayer& l) {
             // The first two bytes are the code, high byte first, so 0, 5 reads as code 5, beyond
             // the four known ones 0 to 3.
             l.channels[1].storedBytes = TBytes{0, 5, 1, 2};
         }),
         damaged + "layer 1, channel 0: unknown compression code 5)", false},
        {"raw rows past Length", withLayer([](TTestLayer& l) {
             // Eleven samples behind the code where 4 x 3 = 12 are needed. The twelfth would have
             // to come from the next channel.
             l.channels[2].storedBytes = TBytes{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
         }),
         damaged + "layer 1, channel 1: row data runs past the channel's length)", false},
        {"PackBits table past Length",
         withLayer([](TTestLayer& l) { l.channels[3].storedBytes = TBytes{0, 1, 0, 2, 0, 2}; }),
         damaged + "layer 1, channel 2: row data runs past the channel's length)", false},
        {"PackBits rows past Length", withLayer([](TTestLayer& l) {
             // The table gives the three rows 2, 2 and 9 bytes. The first two fit, but a single
             // byte is left for the third.
             l.channels[3].storedBytes = TBytes{0, 1, 0, 2, 0, 2, 0, 9, 0xFD, 1, 0xFD, 2, 0xFD};
         }),
         damaged + "layer 1, channel 2: row data runs past the channel's length)", false},
        {"zip ends short", withLayer([](TTestLayer& l) {
             l.channels[1].samples.resize(11);
             l.channels[1].coding = TChannelCoding::Zip;
             l.channels[1].storedBytes =
                 TBytes{0, 2, 0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
         }),
         damaged + "layer 1, channel 0: the zip data is corrupt or ends short)", false},
        {"zip corrupt",
         withLayer([](TTestLayer& l) { l.channels[1].storedBytes = TBytes{0, 3, 1, 2, 3, 4, 5}; }),
         damaged + "layer 1, channel 0: the zip data is corrupt or ends short)", false},
        {"Length past the end of the file",
         withLayer([](TTestLayer& l) { l.channels[2].lengthOverride = 0x7FFFFFF0; }),
         damaged + "layer 1, channel 1: the channel's data runs past the end of the file)", false},
        {"huge layer of a tiny file", withLayer([](TTestLayer& l) {
             StoreAsIs(l);
             // 100 million pixels are under the ceiling of 1073741824, so the refusal has to come
             // from comparing the size with the 12 samples stored per channel.
             l.right = 10000;
             l.bottom = 10000;
         }),
         "layer 1 is 10000 x 10000 pixels, more than its channel data could fill", false},
        {"zip data that holds far less than it could", withLayer([](TTestLayer& l) {
             StoreAsIs(l);
             // 300000 stored bytes could inflate to 300 million samples, but they are no zlib stream.
             l.channels[1].storedBytes = TBytes(300000, 0);
             (*l.channels[1].storedBytes)[1] = 2;
             // 144 million pixels are fewer than the 300 million samples such a length could
             // inflate to at best. The stored length alone thus cannot rule the layer out; what
             // the data really yields has to be considered.
             l.right = 12000;
             l.bottom = 12000;
         }),
         "layer 1 is 12000 x 12000 pixels, more than its channel data could fill", false},
        {"30000 x 30000 in a tiny file", withLayer([](TTestLayer& l) {
             StoreAsIs(l);
             // 900 million pixels still lie below the ceiling, so the text about the data is
             // expected and not the one about the limits.
             l.right = 30000;
             l.bottom = 30000;
         }),
         "layer 1 is 30000 x 30000 pixels, more than its channel data could fill", false},
        {"beyond the ceiling", withLayer([](TTestLayer& l) {
             StoreAsIs(l); // the ceiling comes before the data
             // The width is within 262144, but 40000 * 30000 is 1200 million pixels, more than
             // 1073741824. This checks the limit on the area.
             l.right = 40000;
             l.bottom = 30000;
         }),
         "layer 1 is 40000 x 30000 pixels; at most 262144 pixels wide and 1073741824 pixels in all are "
         "supported",
         false},
        {"wider than the ceiling", withLayer([](TTestLayer& l) {
             l.channels.clear(); // stores nothing: only the ceiling stops it
             // The reverse of the case before: 300000 pixels in all are few, but the width alone
             // is above 262144.
             l.right = 300000;
             l.bottom = 1;
         }),
         "layer 1 is 300000 x 1 pixels; at most 262144 pixels wide and 1073741824 pixels in all are "
         "supported",
         false},
        {"width beyond 32 bits of difference", withLayer([](TTestLayer& l) {
             StoreAsIs(l);
             // The width is 4000000000, which a signed 32-bit subtraction could not hold. The
             // edges have to be widened before they are subtracted for the error to show the true
             // number.
             l.left = -2000000000;
             l.right = 2000000000;
             l.bottom = 1;
         }),
         "layer 1 is 4000000000 x 1 pixels; at most 262144 pixels wide and 1073741824 pixels in all are "
         "supported",
         false},
        {"empty layers do not make room for one that declares more than its data",
         [] {
             TTestDocument d;
             // Together these four declare 1048576 pixels and store nothing. If such pixels were
             // credited to the document as a whole, the tiny layer's claim could hide behind them.
             for (int i = 0; i < 4; ++i) {
                 TTestLayer l = TTestLayer::Solid("empty", 0, 0, 512, 512, 0, 0, 0);
                 l.channels.clear();
                 d.layers.push_back(l);
             }
             TTestLayer tiny = TTestLayer::Solid("tiny", 0, 0, 4, 3, 1, 2, 3);
             StoreAsIs(tiny);
             // Two million pixels are declared while 12 samples per channel are stored, so the
             // fifth layer must be named although the four before it store even less.
             tiny.right = 2000;
             tiny.bottom = 1000;
             d.layers.push_back(tiny);
             return WritePsd(d);
         },
         "layer 5 is 2000 x 1000 pixels, more than its channel data could fill", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBytes bytes = c.make();
        for (bool onlyInfo : {false, true}) {
            TTable table;
            try {
                ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {.OnlyLayerInfo = onlyInfo},
                        table.count, *table.layers);
                // A load that succeeds is right just when pixels were not asked for and the fault
                // lies in them.
                EXPECT_TRUE(onlyInfo && !c.alsoWithOnlyLayerInfo) << "loaded, onlyInfo " << onlyInfo;
                // The table is filled now, so the check that it was left alone has to be passed
                // over.
                continue;
            } catch (const EPSDError& error) {
                // The counterpart of the check above: an error is right when pixels are read or
                // when the fault lies in the records.
                EXPECT_TRUE(!onlyInfo || c.alsoWithOnlyLayerInfo) << error.what();
                EXPECT_EQ(std::string(error.what()), "case.psd: " + c.text);
            }
            EXPECT_TRUE(table.Untouched());
        }
    }
}

// Pages of this process that are in memory, in bytes.
std::uint64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    // The first two numbers of statm are the total and the resident size, both counted in pages,
    // hence the multiplication by the page size.
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A layer that stores no pixels is zeros throughout, in any number, at any size: it costs no
// memory until something is written into it, and never counts against the data a document
// must have for what it declares.
TEST(PsdReader, LayersThatStoreNoPixelsLoadAsZeros) {
    auto empty = [](std::uint32_t width, std::uint32_t height, std::function<void(TTestLayer&)> channels) {
        TTestLayer layer;
        layer.name = "empty";
        layer.left = 5;
        layer.top = 6;
        layer.right = 5 + static_cast<std::int32_t>(width);
        layer.bottom = 6 + static_cast<std::int32_t>(height);
        // Called last because some of these functions need the rectangle: emptyRows sizes its
        // table by the layer's height.
        channels(layer);
        return layer;
    };
    auto none = [](TTestLayer&) {};
    auto lengthZero = [](TTestLayer& l) {
        // Stores all four channels with an empty vector, so each is present in the record with
        // Length 0.
        for (std::int16_t id = -1; id <= 2; ++id)
            l.channels.push_back({id, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{}, {}});
    };
    auto onlyMasks = [](TTestLayer& l) {
        // Both masks have a code and a few bytes of data. They must neither reach the image nor
        // make the layer count as one that stores pixels.
        l.channels = {{-2, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{0, 0, 1, 2, 3}, {}},
                      {-3, TChannelCoding::Raw, {}, std::vector<std::uint8_t>{0, 0, 4}, {}}};
    };
    // PackBits with a table of empty rows: the rows decode to zeros.
    auto emptyRows = [](bool alpha) {
        // alpha is captured by value, since the returned function outlives the call that made it.
        return [alpha](TTestLayer& l) {
            for (std::int16_t id = alpha ? -1 : 0; id <= 2; ++id) {
                // Two bytes for the code and two for each row's length. At 1000 rows that is 2002
                // bytes, and all the row lengths are 0.
                std::vector<std::uint8_t> stored(2 + std::size_t{2} * l.Height(), 0);
                // Sets the low byte of the code and so turns it from raw into PackBits.
                stored[1] = 1;
                l.channels.push_back({id, TChannelCoding::PackBits, {}, stored, {}});
            }
        };
    };
    struct TCase {
        const char* what;
        std::vector<TTestLayer> layers;
        // An empty alpha row decodes to 0, which is fully transparent, so that case keeps its
        // alpha. The layers that have no alpha data count as opaque.
        bool transparent;
    } cases[] = {
        {"one layer of 1100 x 1000 without channels", {empty(1100, 1000, none)}, false},
        {"Length-0 channels", {empty(1100, 1000, lengthZero)}, false},
        {"mask channels only", {empty(1100, 1000, onlyMasks)}, false},
        {"PackBits rows that are all empty", {empty(1100, 1000, emptyRows(false))}, false},
        {"an alpha channel of empty rows: transparent", {empty(1100, 1000, emptyRows(true))}, true},
        {"twenty layers of 512 x 512", std::vector<TTestLayer>(20, empty(512, 512, none)), false},
        {"one layer of 8000 x 8000", {empty(8000, 8000, none)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDocument document;
        document.layers = c.layers;
        const std::vector<std::uint8_t> bytes = WritePsd(document);
        for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
            SCOPED_TRACE(pixels == TPixels::Decoded ? "decoded" : "on demand");
            // Measured after the file's bytes are built, so they are not charged to the load. The
            // 8000 x 8000 layer would need 192 million bytes for its colours alone, far above the
            // 32 MiB allowed here.
            const std::uint64_t before = ResidentBytes();
            TTable table;
            ReadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", {false, pixels}, table.count,
                    *table.layers);
            // Far less than the layers' samples: nothing was written into them.
            EXPECT_LT(ResidentBytes(), before + (std::uint64_t{32} << 20));
            ASSERT_EQ(table.count, c.layers.size());
            for (int r = 1; r <= table.count; ++r) {
                // Pixels() has to give rows in both modes, whether they stand on a decoded image
                // or are read on demand.
                const TPixelRows* rows = table[r].Pixels();
                ASSERT_NE(rows, nullptr);
                EXPECT_EQ(pixels == TPixels::Decoded, table[r].Image != nullptr);
                EXPECT_EQ(rows->IsTransparent(), c.transparent);
                if (r > 1 || c.layers[0].Width() > 2000) continue; // one PNG is enough
                TMemorySink png;
                // Writing the PNG runs the rows through a real user of them, and decoding it again
                // shows that the zeros, the size and the alpha survive the trip.
                WritePng(*rows, 1, png, 1);
                const TDecoded decoded = DecodeWithLibpng(png.bytes);
                ASSERT_EQ(decoded.error, "");
                EXPECT_EQ(decoded.width, c.layers[0].Width());
                EXPECT_EQ(decoded.height, c.layers[0].Height());
                EXPECT_EQ(decoded.alpha, c.transparent);
                // Counting the zeros and comparing with the total checks each sample without
                // building a second vector of the same size.
                EXPECT_EQ(std::count(decoded.samples.begin(), decoded.samples.end(), 0),
                          static_cast<std::ptrdiff_t>(decoded.samples.size()));
            }
        }
    }
}

// A source that notes the most threads this process had while it was read.
class TThreadCountingSource final : public TByteSource {
  public:
    explicit TThreadCountingSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count, TReadBuffer&) const override {
        // Threads are counted at each view, because helpers exist just while decoding runs and
        // would be gone by the time ReadPSD returns.
        const std::size_t threads = ThreadsNow();
        std::size_t seen = most_.load();
        // Raises the maximum without a lock. If another thread stores 4 while this one tries to
        // replace 2 by 3, the exchange fails, loads 4 into seen, and the loop ends with the larger
        // value kept.
        while (threads > seen && !most_.compare_exchange_weak(seen, threads)) {
        }
        // The span points into bytes_ and is valid as long as the source lives, so the buffer is
        // not needed. offset + count must not go past the end.
        return std::span<const std::uint8_t>(bytes_).subspan(static_cast<std::size_t>(offset), count);
    }
    static std::size_t ThreadsNow() {
        std::size_t count = 0;
        // Linux lists one directory for each thread of the process here, the calling thread
        // included.
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }
    std::size_t Most() const { return most_.load(); }

  private:
    std::vector<std::uint8_t> bytes_;
    // Mutable because View is const, and atomic because several threads may call it at once.
    mutable std::atomic<std::size_t> most_{0};
};

// The caller's bound on threads holds for decoding at load too.
TEST(PsdReader, DecodingKeepsToTheThreadBound) {
    // Each layer has 1024 x 3000, about 3 million pixels, which is enough for more than one band
    // to be waiting at the same time.
    TTestDocument document;
    // Bands of a million pixels: several jobs to share.
    document.layers = {RampLayer("a", 1024, 3000, TChannelCoding::PackBits, {-1, 0, 1, 2}),
                       RampLayer("b", 1024, 3000, TChannelCoding::Raw, {0, 1, 2})};
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    for (unsigned threads : {1u, 2u}) {
        for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
            SCOPED_TRACE(threads);
            // Taken anew in each round, so threads that the test process already has do not count
            // against the bound.
            const std::size_t before = TThreadCountingSource::ThreadsNow();
            auto source = std::make_shared<TThreadCountingSource>(bytes);
            TTable table;
            ReadPSD(source, "case.psd", {false, pixels, threads}, table.count, *table.layers);
            // The calling thread decodes as well and is already in the number taken before. A
            // bound of 1 thus means no helper at all, and a bound of 2 means one.
            ASSERT_EQ(table.count, 2);
            // Two threads show that the count sees the helpers decoding starts.
            EXPECT_EQ(source->Most(), before + threads - 1);
        }
    }
}

TEST(PsdReader, LoadsFromAPath) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("on disk", 1, 2, 3, 4, 5, 6, 7)};
    const std::string path =
        (std::filesystem::temp_directory_path() / ("psdkvx-reader-" + std::to_string(::getpid()) + ".psd"))
            .string();
    WriteFileBytes(path, WritePsd(document));
    TTable table;
    // This overload opens the file itself and reports problems with opening it by an exception.
    LoadPSD(path, table.count, *table.layers, false);
    // The image was decoded during the load, so it can still be examined once the file is gone.
    std::filesystem::remove(path);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table[1].Name, "on disk");
    EXPECT_EQ(table[1].Image->ColourRow(3)[2 * 3 + 2], 7);

    for (const std::string& bad :
         {std::string("/nonexistent/folder/x.psd"), std::filesystem::temp_directory_path().string()}) {
        TTable untouched;
        try {
            LoadPSD(bad, untouched.count, *untouched.layers, false);
            ADD_FAILURE() << bad << " loaded";
        } catch (const EFOpenError& error) {
            // The text names the path as it was given, for the missing file and for the directory
            // alike.
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + bad);
        }
        EXPECT_TRUE(untouched.Untouched());
    }
}

// Layers of over a million pixels are decoded in bands of rows on several cores, and files
// of over a few megabytes are read a piece at a time; both must give the written samples.
TEST(PsdReader, LargeLayersFromLargeFiles) {
    constexpr std::uint32_t kWidth = 1024, kHeight = 1100; // two bands of rows
    const std::size_t n = std::size_t{kWidth} * kHeight;
    // Captured by reference and never reset, so each channel goes on where the last one stopped
    // and no two noisy planes are alike.
    std::uint32_t noise = 99;
    auto noisy = [&](int id) {
        std::vector<std::uint8_t> samples(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same in each run.
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            noise = noise * 1103515245u + 12345u;
            // Flat stretches for PackBits runs, noise elsewhere; alpha never 0 ...
            samples[i] = (i / 700) % 3 == 0 ? static_cast<std::uint8_t>(60 + 3 * id)
                                            : static_cast<std::uint8_t>(noise >> 24);
            // Keeps alpha above 0 everywhere. Only the single pixel cleared later decides whether
            // a layer is transparent.
            if (id == -1) samples[i] = std::max<std::uint8_t>(samples[i], 1);
        }
        return samples;
    };
    TTestDocument document;
    document.width = kWidth;
    document.height = kHeight;
    // Three codings, each without and then with transparency, give six layers: 1 and 2 raw, 3 and
    // 4 PackBits, 5 and 6 zip. The even numbers are the transparent ones.
    for (TChannelCoding coding :
         {TChannelCoding::Raw, TChannelCoding::PackBits, TChannelCoding::ZipPredicted}) {
        for (bool transparent : {false, true}) {
            TTestLayer layer;
            layer.name = "large";
            layer.right = kWidth;
            layer.bottom = kHeight;
            for (int id = -1; id <= 2; ++id)
                layer.channels.push_back({static_cast<std::int16_t>(id), coding, noisy(id), {}, {}});
            // ... but for one pixel in the last band, which keeps the alpha plane.
            if (transparent) layer.channels[0].samples[n - 5] = 0;
            document.layers.push_back(layer);
        }
    }
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("psdkvx-large-" + std::to_string(::getpid()) + ".psd"))
            .string();
    WriteFileBytes(path, bytes);

    TTable fromFile;
    LoadPSD(path, fromFile.count, *fromFile.layers, false);
    // Loaded once more from memory, so a fault in reading the file piece by piece can be told from
    // one in decoding.
    const TTable fromMemory = Load(bytes);
    ASSERT_EQ(fromFile.count, document.layers.size());
    ASSERT_EQ(fromMemory.count, document.layers.size());
    for (int l = 1; l <= fromFile.count; ++l) {
        SCOPED_TRACE(l);
        const TTestLayer& written = document.layers[static_cast<std::size_t>(l - 1)];
        for (const TPNGObject* image : {fromFile[l].Image.get(), (*fromMemory.layers)[l].Image.get()}) {
            // The written channels begin with alpha, so colour c is found at index c + 1.
            for (int c = 0; c < 3; ++c)
                EXPECT_TRUE(ColourPlane(*image, c) ==
                            written.channels[static_cast<std::size_t>(c + 1)].samples);
            // Sample n - 5 lies in the last row. A reader that judged alpha by the first band
            // alone would drop the plane of the even layers.
            ASSERT_EQ(image->IsTransparent(), l % 2 == 0);
            if (image->IsTransparent()) {
                EXPECT_TRUE(AlphaPlane(*image) == written.channels[0].samples);
            }
        }
    }

    // Decoded on demand, straight from the file, as the batch export writes them: the same
    // samples, and the same PNG written in pieces on several threads as written whole.
    TTable onDemand;
    LoadPSD(path, onDemand.count, *onDemand.layers, false, TPixels::OnDemand);
    ASSERT_EQ(onDemand.count, document.layers.size());
    for (int l = 1; l <= onDemand.count; ++l) {
        SCOPED_TRACE(l);
        ASSERT_NE(onDemand[l].Pixels(), nullptr);
        // Transparency has to be known at load, before a caller has asked for any row.
        EXPECT_EQ(onDemand[l].Pixels()->IsTransparent(), l % 2 == 0);
        EXPECT_TRUE(UnfilteredSamples(*onDemand[l].Pixels()) == InterleavedSamples(*fromFile[l].Image));
    }
    // The reference points to rows owned by onDemand, which stays alive to the end of the test.
    // They are used again after the file has been cut.
    const TPixelRows& packBits = *onDemand[4].Rows; // PackBits with alpha kept
    for (int l : {4, 6}) {                          // PackBits and zip, alpha kept
        SCOPED_TRACE(l);
        TMemorySink whole, pieces;
        // First on one thread, then on two with a piece size of 256 KiB. The two files are decoded
        // and compared by samples, so their compressed bytes are free to differ.
        WritePng(*onDemand[l].Rows, 1, whole, 1);
        WritePng(*onDemand[l].Rows, 1, pieces, 2, 256 << 10);
        for (const auto* png : {&whole.bytes, &pieces.bytes}) {
            const TDecoded back = DecodeWithLibpng(*png);
            ASSERT_EQ(back.error, "");
            EXPECT_TRUE(back.alpha);
            EXPECT_TRUE(back.samples == InterleavedSamples(*fromFile[l].Image));
        }
    }

    // The same file cut short inside the channel data: loading it fails, and so does writing
    // rows that are no longer there, leaving the PNG that was there before.
    ::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2));
    const std::string png = path + ".png";
    // Known contents in place of an earlier export. The failed write below must not replace or
    // shorten them.
    WriteFileBytes(png, {'o', 'l', 'd'});
    try {
        // The layer was loaded while the file was whole, so the loss comes to light when the rows
        // are asked for. The error then names the PSD and not the PNG being written.
        WritePngFile(packBits, 1, png, 2);
        ADD_FAILURE() << "rows of a truncated file were written";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    }
    EXPECT_EQ(ReadFileBytes(png), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    std::filesystem::remove(png);
    TTable cut;
    try {
        // Loading afresh meets the cut in layer 3, the first whose data no longer fits. The two
        // layers before it are intact, and still none may reach the table.
        LoadPSD(path, cut.count, *cut.layers, false);
        ADD_FAILURE() << "a truncated file loaded";
    } catch (const EPSDError& error) {
        // Here the text starts with the path, where the tests that read from memory have the name
        // handed to ReadPSD.
        EXPECT_EQ(std::string(error.what()), path + ": the file is damaged or truncated (layer 3, channel 1: "
                                                    "the channel's data runs past the end of the file)");
    }
    EXPECT_TRUE(cut.Untouched());
    std::filesystem::remove(path);
}

TEST(PsdReader, SampleDocument) {
    TTable table;
    LoadPSD(PSDKVX_SAMPLE_PSD, table.count, *table.layers, false);
    ASSERT_EQ(table.count, 7);
    const char* names[] = {"Paper", "Sketch", "Logo", "</Layer group>", "Star", "Moon", "Sky"};
    // The names are compared in table order, which also fixes the place of the group's end marker
    // between the layers around it.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(table[i + 1].Name, names[i]);
    EXPECT_TRUE(table[2].IsHidden());
    EXPECT_TRUE(table[3].Image->IsTransparent());
    EXPECT_EQ(table[3].Left, 12);
    EXPECT_EQ(table[3].Top, 30);
    EXPECT_FALSE(table[1].Image->IsTransparent());
    EXPECT_FALSE(table[5].Image->IsTransparent()); // fully opaque alpha is dropped
    EXPECT_TRUE(table[6].Image->IsTransparent());
    EXPECT_TRUE(table[4].IsGroupMarker());
    EXPECT_TRUE(table[7].IsGroupMarker());
}

} // namespace
} // namespace psdkvx
