// LoadPSD, the reader's entry, on documents made by the test writer and on files: refusals,
// the table left as it was, progress and stop.
#include "ReaderTestSupport.h"
#include "platform/FileErrors.h"

#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

// A file that is not an RGB or greyscale PSD or PSB of 8 or 16 bits per sample is refused,
// saying what it is instead when the header tells (the colour mode where that is not read, else
// the depth); the table stays as it was.
TEST(LoadPSD, RefusesOtherDocumentsSayingWhy) {
    const std::string notReadable = kNotReadablePsd;
    // Each case spoils the file in one of two places: document changes the description before
    // WritePsd encodes it, bytes changes the encoded file afterwards. The one that is not needed
    // is nullptr, which makes an empty std::function.
    struct TCase {
        const char* what;
        std::function<void(TTestDocument&)> document;
        std::function<void(TBytes&)> bytes;
        std::string refusal;
    } cases[] = {
        {"version 3", [](TTestDocument& d) { d.version = 3; }, nullptr, notReadable + " (version 3)"},
        {"CMYK", [](TTestDocument& d) { d.mode = 4; }, nullptr, notReadable + " (CMYK)"},
        {"CMYK at 16 bits", [](TTestDocument& d) { d.mode = 4, d.depth = 16; }, nullptr,
         notReadable + " (CMYK)"},
        {"indexed", [](TTestDocument& d) { d.mode = 2; }, nullptr, notReadable + " (indexed colour)"},
        {"bitmap", [](TTestDocument& d) { d.mode = 0; }, nullptr, notReadable + " (bitmap)"},
        {"multichannel", [](TTestDocument& d) { d.mode = 7; }, nullptr, notReadable + " (multichannel)"},
        {"duotone", [](TTestDocument& d) { d.mode = 8; }, nullptr, notReadable + " (duotone)"},
        {"Lab", [](TTestDocument& d) { d.mode = 9; }, nullptr, notReadable + " (Lab colour)"},
        {"32 bits", [](TTestDocument& d) { d.depth = 32; }, nullptr, notReadable + " (32 bits per sample)"},
        {"greyscale PSB at 32 bits", [](TTestDocument& d) { d.version = 2, d.mode = 1, d.depth = 32; },
         nullptr, notReadable + " (32 bits per sample)"},
        {"1 bit", [](TTestDocument& d) { d.depth = 1; }, nullptr, notReadable + " (1 bits per sample)"},
        {"signature", nullptr, [](TBytes& b) { b[3] = 'X'; }, notReadable + " (no PSD signature)"},
        {"no signature, shorter than a header", nullptr,
         [](TBytes& b) {
             // 25 bytes is one short of the 26-byte header. The signature is spoiled as well, and
             // the expected text is still the one about length, so the length is what gets
             // reported when both are wrong.
             b.resize(25);
             b[0] = 'X';
         },
         kTooShortForPsd},
        {"empty file", nullptr, [](TBytes& b) { b.clear(); }, kTooShortForPsd},
        {"three bytes", nullptr, [](TBytes& b) { b.resize(3); }, kTooShortForPsd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDocument document;
        document.layers = {TTestLayer::Solid("a", 0, 0, 4, 4, 1, 2, 3)};
        // An empty std::function tests false. Calling it unchecked would throw
        // std::bad_function_call, so both hooks are tested before use.
        if (c.document) c.document(document);
        TBytes bytes = WritePsd(document);
        if (c.bytes) c.bytes(bytes);
        // The refusal must be the same whether pixels are wanted or only the layer records, so
        // each case is read both ways into a fresh table.
        for (bool onlyInfo : {false, true}) {
            TTable table;
            const TReadResult read = Read(bytes, table, {.OnlyLayerInfo = onlyInfo});
            EXPECT_EQ(read.Outcome, TReadOutcome::Refused);
            EXPECT_EQ(read.Refusal, c.refusal);
            // The short cases here either lack the right signature or, at 0 and 3 bytes, end
            // before its four bytes are complete. None of them starts as a PSD, so no damaged-file
            // error is attached to the refusal.
            EXPECT_FALSE(read.HeaderCutShort);
            EXPECT_TRUE(table.Untouched());
        }
    }
}

// A file that starts as a PSD but ends inside its 26-byte header is refused as too short to be
// one, carrying the damaged-file text the window shows for it. With the header whole, what is
// cut short is damage.
TEST(LoadPSD, HeaderCutShortIsRefusedWithTheDamagedFileText) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("a", 0, 0, 4, 4, 1, 2, 3)};
    const TBytes whole = WritePsd(document);
    // The first size bytes of a good file, so that the cut is the only thing wrong with it.
    auto prefix = [&](std::size_t size) {
        return TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // 4 bytes hold the signature and nothing more, 7 end a little further inside the header, and
    // 25 lack just its last byte.
    for (std::size_t size : {4u, 7u, 25u}) {
        SCOPED_TRACE(size);
        for (bool onlyInfo : {false, true}) {
            TTable table;
            const TReadResult read = Read(prefix(size), table, {.OnlyLayerInfo = onlyInfo});
            EXPECT_EQ(read.Outcome, TReadOutcome::Refused);
            EXPECT_EQ(read.Refusal, kTooShortForPsd);
            // This has to be an ASSERT: rethrowing a null exception_ptr is undefined, so the test
            // must stop here if no error was attached.
            ASSERT_TRUE(read.HeaderCutShort);
            try {
                // The error travels inside the result and is not thrown by the load, so rethrowing
                // it is the way to look at its type and its parts.
                std::rethrow_exception(read.HeaderCutShort);
            } catch (const EPSDError& e) {
                EXPECT_EQ(e.Path(), "case.psd");
                EXPECT_EQ(e.Fact(), kDamaged + "the header is cut short)");
                EXPECT_STREQ(e.what(), ("case.psd: " + kDamaged + "the header is cut short)").c_str());
            }
            EXPECT_TRUE(table.Untouched());
        }
    }
    TTable table;
    try {
        // At exactly 26 bytes the header is complete and nothing follows it. The outcome changes
        // in kind: Read now throws EPSDError where one byte less returned Refused.
        Read(prefix(26), table);
        // Reached only when Read returns normally, since a throw jumps past it to the handler.
        ADD_FAILURE() << "loaded";
    } catch (const EPSDError& error) {
        EXPECT_EQ(std::string(error.what()), "case.psd: " + kDamaged + "the colour mode data is cut short)");
    }
    EXPECT_TRUE(table.Untouched());
}

// Progress counts layers as they are decoded, one at a time up to all of them; a stop asked for
// at any point ends the reading with nothing in the table.
TEST(LoadPSD, WatchedReadingCountsLayersAndStopsOnRequest) {
    TTestDocument document;
    for (int i = 0; i < 6; ++i)
        document.layers.push_back(
            RampLayer("layer" + std::to_string(i), 300, 40, TChannelCoding::PackBits, {0, 1, 2, -1}));
    // With the six ramp layers this makes a total of 7, so a layer without pixels must be counted
    // too.
    document.layers.push_back(TTestLayer::GroupEnd()); // no pixels: decoded from the start
    const std::vector<std::uint8_t> bytes = WritePsd(document);
    const std::size_t total = document.layers.size();

    for (TPixels pixels : {TPixels::Decoded, TPixels::OnDemand}) {
        std::vector<std::size_t> counts;
        TReadOptions options{.Pixels = pixels};
        // The captured vector is filled without a lock, so calls to this callback must not
        // overlap.
        options.Progress.LayersDecoded = [&](std::size_t decoded, std::size_t of) {
            EXPECT_EQ(of, total);
            counts.push_back(decoded);
        };
        TTable table;
        LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count, *table.layers);
        ASSERT_EQ(table.count, total);
        ASSERT_FALSE(counts.empty());
        // Starting at 1, ending at total and rising by one each time leaves a single possible
        // sequence, 1, 2, 3 up to 7, with no layer skipped or counted twice.
        EXPECT_EQ(counts.front(), 1u) << "the group end has no bands";
        EXPECT_EQ(counts.back(), total);
        for (std::size_t i = 1; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], counts[i - 1] + 1);
    }

    // The same callback is tried with both answers: true must end the load with EReadStopped,
    // false must let it finish with all 7 layers.
    for (bool stop : {true, false}) {
        bool asked = false;
        TReadOptions options;
        // asked records that the reader consulted the callback at all. Without it, the run that
        // answers false would pass even if nobody ever asked.
        options.Progress.StopRequested = [&] {
            asked = true;
            return stop;
        };
        TTable table;
        if (stop) {
            EXPECT_THROW(LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count,
                                 *table.layers),
                         EReadStopped);
            EXPECT_TRUE(table.Untouched());
        } else {
            LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count, *table.layers);
            EXPECT_EQ(table.count, total);
        }
        EXPECT_TRUE(asked) << stop;
    }
}

TEST(LoadPSD, LoadsFromAPath) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("on disk", 1, 2, 3, 4, 5, 6, 7)};
    // The process id in the name keeps test processes running at the same time from writing over
    // each other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("psdkvx-reader-" + std::to_string(::getpid()) + ".psd"))
            .string();
    WriteFileBytes(path, WritePsd(document));
    TTable table;
    LoadFile(path, table);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
    // the file behind.
    std::filesystem::remove(path);
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table[1].Name, "on disk");
    // The layer is 3 x 4 with colour 5, 6, 7. Row 3 is its last row, and offset 2 * 3 + 2 = 8 is
    // the third sample of its last pixel, so the very end of the pixel data must have arrived.
    EXPECT_EQ(table[1].Image->ColourRow(3)[2 * 3 + 2], 7);

    const struct {
        std::string path, why;
    } bad[] = {
        {"/nonexistent/folder/x.psd", "File not found"},
        {std::filesystem::temp_directory_path().string(), "not a regular file"},
    };
    // One path does not exist and the other exists but is a folder. Both give the same what(), and
    // the reason is found only in Fact().
    for (const auto& c : bad) {
        TTable untouched;
        try {
            LoadFile(c.path, untouched);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const EFOpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + c.path);
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_EQ(error.Fact(), c.why);
        }
        EXPECT_TRUE(untouched.Untouched());
    }
}

TEST(LoadPSD, SampleDocument) {
    TTable table;
    LoadFile(PSDKVX_SAMPLE_PSD, table);
    ASSERT_EQ(table.count, 7);
    const char* names[] = {"Paper", "Sketch", "Logo", "</Layer group>", "Star", "Moon", "Sky"};
    // The layer table counts from 1 while names counts from 0, hence i + 1.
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
    // Both the "</Layer group>" record and the named record "Sky" count as group markers. Star and
    // Moon are the records between them.
    EXPECT_TRUE(table[7].IsGroupMarker());
}

} // namespace
} // namespace psdkvx
