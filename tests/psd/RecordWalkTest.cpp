// The structure walk on documents made by the test writer: header, sections, layer records,
// their additional-information blocks and names.
#include "ReaderTestSupport.h"
#include "support/TestLocale.h"

#include <string>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// Runs each stored count through a load and checks either the resulting count or the exact error.
// The count is a signed 16-bit number whose magnitude is what matters: 0xFFFD is -3 and gives 3
// layers, 0xFF01 is -255 and gives 255, the largest count accepted. 256, 0xFF00 (-256) and 0x8000
// (-32768) lie past the limit.
TEST(RecordWalk, LayerCountRule) {
    struct TCase {
        std::uint16_t stored;
        // Layers really put in the document. The rejected rows write none, so their error must
        // come from the count itself and not from a record that fails to parse.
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
        // Set after the layers are added, so the count in the file is the one under test, sign
        // included, and not one derived from the list.
        document.storedLayerCount = c.stored;
        if (c.expected < 0) {
            // Works out the magnitude the message should show: 0xFF00 is 65280, and 65536 - 65280
            // = 256. 0x8000 is not above 32768 and stays 32768, which the subtraction would give
            // as well.
            const int count = c.stored > 32768 ? 65536 - c.stored : c.stored;
            TTable table;
            try {
                // Reading only the records is enough to fail here, since the count is judged
                // before channel data matters.
                LoadPSD(std::make_shared<TMemorySource>(WritePsd(document)), "case.psd",
                        {.OnlyLayerInfo = true}, table.count, *table.layers);
                ADD_FAILURE() << "loaded";
            } catch (const EPSDError& error) {
                EXPECT_EQ(std::string(error.what()), "case.psd: the document has " + std::to_string(count) +
                                                         " layers; at most 255 are supported");
            }
            EXPECT_TRUE(table.Untouched());
            continue;
        }
        // A full load this time, because the check below needs a decoded image.
        TTable table = Load(document);
        ASSERT_EQ(table.count, c.expected);
        if (c.expected > 0) {
            // Records are numbered from 1, so the last layer sits at the index equal to the count.
            // Checking the last one shows that the walk stayed in step through all the records
            // before it.
            EXPECT_EQ(table[c.expected].Name, "L" + std::to_string(c.expected));
            EXPECT_EQ(table[c.expected].Image->ColourRow(0)[0], 9);
        }
    }
}

// Covers two ways of having no layers: no layer section, and a layer info length of zero. Both are
// successful loads, so the count changes from its mark to 0, while record 1 keeps its old name
// because a load does not clear records past the count.
TEST(RecordWalk, DocumentsWithoutLayersLoadEmpty) {
    TTestDocument noSection;
    noSection.noLayerSection = true;
    TTestDocument emptyInfo;
    emptyInfo.layers = {TTestLayer::Solid("a", 0, 0, 4, 4, 1, 2, 3)};
    // Offset 38 is the 26-byte header plus three 4-byte lengths. Zeroing bytes 38 to 41 leaves the
    // layer's own bytes in place behind the length, so the reader must believe the length and not
    // go on to parse them.
    std::vector<std::uint8_t> emptyInfoBytes = WritePsd(emptyInfo);
    // The layer info length follows the header and the three section lengths before it.
    for (int i = 38; i < 42; ++i)
        emptyInfoBytes[static_cast<std::size_t>(i)] = 0;
    for (const auto& bytes : {WritePsd(noSection), emptyInfoBytes}) {
        TTable table = Load(bytes);
        EXPECT_EQ(table.count, 0);
        EXPECT_EQ(table[1].Name, kUntouchedName);
    }
}

// Writes eight layers that differ in name length, then three unusual ones, and compares the
// records field by field. The same expectations hold with and without pixels; only the images
// differ between the two modes.
TEST(RecordWalk, RecordFields) {
    TTestDocument document;
    // The explicit length of 4 is needed because the first byte is zero, which would otherwise end
    // the string at once.
    std::string binaryName("\x00\xFFz\xE9", 4);
    // The stored name is a length byte plus text, padded to a multiple of 4: length 3 fills 4
    // bytes exactly, while length 4 takes 5 and is padded to 8. 200 is the longest name kept, 201
    // the first one cut, and 255 the most a length byte can hold.
    const std::size_t nameLengths[] = {0, 3, 4, 5, 7, 200, 201, 255};
    for (std::size_t length : nameLengths) {
        TTestLayer layer = TTestLayer::Solid(std::string(length, 'n'), -5, 7, 3, 2, 10, 20, 30);
        // Varied letters replace the uniform fill, so a name read from a shifted position does not
        // compare equal.
        for (std::size_t i = 0; i < length; ++i)
            layer.name[i] = static_cast<char>('a' + i % 26);
        document.layers.push_back(layer);
    }
    TTestLayer odd = TTestLayer::Solid(binaryName, 0, 0, 1, 1, 0, 0, 0);
    odd.blendKey = "mul ";
    odd.opacity = 128;
    odd.clipping = 1;
    odd.flags = 2 | 8;
    // Mask data comes before the name in a record, so the walk has to step over these 20 bytes to
    // find the name and the blocks.
    odd.maskData = std::vector<std::uint8_t>(20, 0x42);
    odd.extraLengthOverride = 99999; // the walk must not depend on it
    // The seven 0x01 bytes make a Unicode name block whose count, 0x01010101, is far more than the
    // block holds. The stored name must therefore survive, and the key must still be listed in the
    // extras.
    odd.blocks = {{"lsct", {0, 0, 0, 0}}, {"lyid", {0, 0, 0, 5}}, {"luni", std::vector<std::uint8_t>(7, 1)}};
    document.layers.push_back(odd);
    // Edges in the wrong order are kept as stored, but the size becomes 0. Plain unsigned
    // subtraction would turn the width, -20 - (-3) = -17, into 4294967279.
    TTestLayer inverted = TTestLayer::Solid("inverted", 0, 0, 0, 0, 0, 0, 0);
    inverted.top = 50;
    inverted.bottom = 10;
    inverted.left = -3;
    inverted.right = -20;
    inverted.channels = {{-1, TChannelCoding::Raw, {}, {}, {}}, {0, TChannelCoding::Raw, {}, {}, {}}};
    document.layers.push_back(inverted);
    // A 2 x 2 layer without channels still gets an image in a full load: its colour is all zeros
    // and it has no alpha.
    TTestLayer noChannels = TTestLayer::Solid("none", 0, 0, 2, 2, 0, 0, 0);
    noChannels.channels.clear();
    document.layers.push_back(noChannels);

    for (bool onlyInfo : {false, true}) {
        SCOPED_TRACE(onlyInfo);
        TTable table = Load(document, onlyInfo);
        ASSERT_EQ(table.count, document.layers.size());
        for (std::size_t i = 0; i < std::size(nameLengths); ++i) {
            const TPSDLayerRecord& record = table[static_cast<int>(i) + 1];
            const std::string& written = document.layers[i].name;
            // Compared with the first 200 bytes of what was written, so the same line serves short
            // names and the two that are cut.
            EXPECT_EQ(record.Name, written.substr(0, 200));
            EXPECT_EQ(record.Left, -5);
            EXPECT_EQ(record.Top, 7);
            // The right edge is left plus width, -5 + 3 = -2, and the bottom is 7 + 2 = 9.
            EXPECT_EQ(record.Right, -2);
            EXPECT_EQ(record.Bottom, 9);
            EXPECT_EQ(record.Width, 3u);
            EXPECT_EQ(record.Height, 2u);
            EXPECT_EQ(record.ChannelCount, 3);
            EXPECT_EQ(record.ChannelInfo[2].ID, 2);
            // A channel's length counts its 2-byte compression code as well as the 3 x 2 raw
            // samples.
            EXPECT_EQ(record.ChannelInfo[2].Length, 2 + 6);
            EXPECT_EQ(std::string(record.BlendMode.data(), 4), "norm");
            EXPECT_EQ(record.Extras, "");
            EXPECT_EQ(record.SectionType, kSectionNone);
            EXPECT_EQ(record.Image == nullptr, onlyInfo);
            EXPECT_EQ(record.Compression, 0);
        }
        // The unusual layers follow the eight names, so with numbering from 1 they are records 9,
        // 10 and 11.
        const TPSDLayerRecord& o = table[static_cast<int>(std::size(nameLengths)) + 1];
        EXPECT_EQ(o.Name, binaryName);
        // The key is compared as exactly four bytes, so its trailing space counts.
        EXPECT_EQ(std::string(o.BlendMode.data(), 4), "mul ");
        EXPECT_EQ(o.Opacity, 128);
        EXPECT_EQ(o.Clipping, 1);
        EXPECT_EQ(o.Flags, 10);
        EXPECT_TRUE(o.IsHidden());
        EXPECT_EQ(o.ExtraLength, 99999);
        // Keys appear in file order, each followed by a space, including those whose contents are
        // not used.
        EXPECT_EQ(o.Extras, "lsct lyid luni ");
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
        // Images are null when only the records were read, so they may be dereferenced only in the
        // full load.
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

// Each case gives a layer's blocks, then the key list and section type expected. Both section keys
// set the type and the later one wins; a payload of 2 bytes is too short for the 4-byte type and
// sets nothing. A key with a zero byte is listed only up to that byte, so "ab\0c" gives "ab ".
TEST(RecordWalk, AdditionalInformationBlocks) {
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
        // The second layer shows that the walk left the first record at the right place: with a
        // wrong block length, its name or pixels would not match.
        document.layers = {layer, TTestLayer::Solid("after", 0, 0, 2, 2, 8, 8, 8)};
        TTable table = Load(document);
        ASSERT_EQ(table.count, 2);
        EXPECT_EQ(table[1].Extras, c.extras);
        EXPECT_EQ(table[1].SectionType, c.section);
        // Types 1 to 3 mark a group; type 0 and the no-section value do not.
        EXPECT_EQ(table[1].IsGroupMarker(), c.section >= 1 && c.section <= 3);
        EXPECT_EQ(table[2].Name, "after");
        EXPECT_EQ(ColourPlane(*table[2].Image, 2), std::vector<std::uint8_t>(4, 8));
    }
}

// A layer with the stored name and a Unicode name block, then a block of another kind: the walk
// must find that one whatever the Unicode block held.
TTestLayer NamedLayer(const std::string& stored, std::vector<TTestBlock> nameBlocks) {
    TTestLayer layer = TTestLayer::Solid(stored, 0, 0, 2, 1, 1, 2, 3);
    layer.blocks = std::move(nameBlocks);
    layer.blocks.push_back({"lsct", {0, 0, 0, 0}});
    return layer;
}

// What the reader makes of one Unicode name case: the name, and whether the walk went on after it.
struct TNameCase {
    const char* what;
    std::string stored;
    // Put in the record in this order, which matters when there are several name blocks.
    std::vector<TTestBlock> blocks;
    std::string name;
};

// Puts all the cases in one document, one layer each, so a block that throws the walk off also
// spoils the layers after it. Each layer is checked for its name, the bytes of its stored name,
// the block that follows and its pixels.
void ExpectNames(const std::vector<TNameCase>& cases) {
    TTestDocument document;
    for (const auto& c : cases)
        document.layers.push_back(NamedLayer(c.stored, c.blocks));
    TTable table = Load(document);
    // Stops here on a wrong count, since the loop would otherwise look at records the load never
    // filled.
    ASSERT_EQ(table.count, cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const TPSDLayerRecord& record = table[static_cast<int>(i) + 1];
        EXPECT_EQ(record.Name, cases[i].name);
        // The stored bytes are kept apart from the displayed name, unconverted and cut to the
        // limit, whether or not a Unicode block replaced that name.
        EXPECT_EQ(record.StoredName, cases[i].stored.substr(0, kMaxNameLength));
        EXPECT_EQ(record.SectionType, 0); // the block after the name block was found
        EXPECT_EQ(ColourPlane(*record.Image, 2), std::vector<std::uint8_t>(2, 3));
    }
}

const std::string kCyrillicCp1251 = "\xEF\xF0\xE8\xE2\xE5\xF2"; // "привет" as Windows-1251 stores it
const std::string kJapaneseSjis = "\x83\x8C\x83\x43\x83\x84\x81\x5B 1"; // "レイヤー 1" as Shift_JIS
// 41 bytes long. The cases store only its first 31, so the full text can come from nowhere but the
// Unicode block.
const std::string kLongAscii = "Rainbow in foreground, duck in background";

TEST(RecordWalk, UnicodeNamesInAUtf8Locale) {
    test::TLocaleGuard locale("C.UTF-8");
    if (!locale.Ok()) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    // 199 + 2 = 201 bytes, one too many, so the whole last character goes and 199 bytes remain.
    std::u16string over200(199, u'a');
    over200 += u"é"; // 2 bytes in UTF-8: byte 200 would split it
    // 198 + 2 = 200 bytes, which just fits and must not be cut.
    std::u16string exactly200(198, u'a');
    exactly200 += u"é";
    // The emoji is two UTF-16 units but 4 bytes in UTF-8: 198 + 4 = 202, so it is dropped whole
    // and 198 bytes remain.
    std::u16string emojiAcross(198, u'b');
    emojiAcross += u"👽";
    // A well-formed block replaces the stored name; one with a bad count, an unpaired surrogate or
    // nothing but U+0000 leaves it alone. Only the last name block is considered, so a malformed
    // one after a good one brings back the stored name, not the earlier Unicode one.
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

// Text here is UTF-8 whatever the locale's character set says (a container, a cron job, a CI
// runner without LANG): the C locale gives the same names.
TEST(RecordWalk, UnicodeNamesInTheCLocale) {
    test::TLocaleGuard locale("C");
    // Asserted, not skipped as for the UTF-8 locale, because standard C guarantees that the "C"
    // locale exists.
    ASSERT_TRUE(locale.Ok());
    ExpectNames({
        {"Cyrillic", kCyrillicCp1251, {UnicodeNameBlock(u"привет")}, "привет"},
        {"emoji", "?", {UnicodeNameBlock(u"👽")}, "👽"},
        {"long ASCII name",
         kLongAscii.substr(0, 31),
         {UnicodeNameBlock(u"Rainbow in foreground, duck in background")},
         kLongAscii},
    });
}

// Structure beyond the table, and records cut short: found by the walk, so reading only the
// records fails too.
TEST(RecordWalk, StructureErrorsNameTheFile) {
    const THostileCase cases[] = {
        {"300 layers",
         [] {
             TTestDocument d;
             // No layers are added, so the count must be refused before the walk looks for the
             // first record.
             d.storedLayerCount = 300;
             return WritePsd(d);
         },
         "the document has 300 layers; at most 255 are supported", true},
        {"300 channels",
         [] {
             TTestDocument d;
             TTestLayer many = TTestLayer::GroupEnd();
             many.channels.assign(300, {0, TChannelCoding::Raw, {}, {}, {}});
             // The valid layer in front makes the faulty one number 2, which shows that the
             // message counts layers from 1.
             d.layers = {TTestLayer::Solid("a", 0, 0, 1, 1, 0, 0, 0), many};
             return WritePsd(d);
         },
         "layer 2 declares 300 channels; at most 64 are supported", true},
        {"65 channels",
         [] {
             TTestDocument d;
             TTestLayer many = TTestLayer::GroupEnd();
             // One more than the limit of 64. The ids are all -2, so the limit applies to declared
             // channels of any kind, not just colour ones.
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
             // The first record starts at 26 + 12 + 4 + 2 = 44: header, three section lengths,
             // layer info length and layer count. The 80 bytes kept after that take in the first
             // record and end partway through the second.
             bytes.resize(26 + 12 + 4 + 2 + 60 + 20);
             return bytes;
         },
         kDamaged + "the file ends inside the record of layer 2)", true},
    };
    ExpectClearErrors(cases);
}

} // namespace
} // namespace psdkvx
