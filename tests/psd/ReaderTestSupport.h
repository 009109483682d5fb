// What the reader's tests share: a table that shows whether a load touched it, loading from
// bytes, layers of ramps, the planes of a decoded image, and a runner for files that must fail.
#pragma once

#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"
#include "support/PsdWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace psdkvx::test {

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kUntouchedCount = 77;
inline constexpr const char* kUntouchedName = "left from before";

// A table as a caller holds it, with marks that show whether a load touched it.
struct TTable {
    std::uint16_t count = kUntouchedCount;
    std::unique_ptr<TPSDLayerRecordArray> layers = std::make_unique<TPSDLayerRecordArray>();
    TTable() { (*layers)[1].Name = kUntouchedName; }
    TPSDLayerRecord& operator[](int i) { return (*layers)[i]; }
    bool Untouched() const { return count == kUntouchedCount && (*layers)[1].Name == kUntouchedName; }
};

// The document in bytes, named "case.psd", into table.
inline TReadResult Read(const TBytes& bytes, TTable& table, const TReadOptions& options = {}) {
    return LoadPSD(std::make_shared<TMemorySource>(bytes), "case.psd", options, table.count, *table.layers);
}

inline TTable Load(const TBytes& bytes, bool onlyLayerInfo = false) {
    TTable table;
    Read(bytes, table, {.OnlyLayerInfo = onlyLayerInfo});
    return table;
}
inline TTable Load(const TTestDocument& document, bool onlyLayerInfo = false) {
    return Load(WritePsd(document), onlyLayerInfo);
}

// The file at path into table, opened as callers open it.
inline TReadResult LoadFile(const std::string& path, TTable& table, const TReadOptions& options = {}) {
    return LoadPSD(OpenDocumentFile(path), path, options, table.count, *table.layers);
}

inline TBytes Ramp(std::size_t n, int start, int step) {
    TBytes v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(start + step * static_cast<int>(i));
    return v;
}

// A width x height layer whose channels hold distinct ramps; alpha (if asked) has one 0.
inline TTestLayer RampLayer(const std::string& name, std::uint32_t width, std::uint32_t height,
                            TChannelCoding coding, std::vector<std::int16_t> ids) {
    TTestLayer layer;
    layer.name = name;
    layer.left = 3;
    layer.top = -2;
    layer.right = layer.left + static_cast<std::int32_t>(width);
    layer.bottom = layer.top + static_cast<std::int32_t>(height);
    const std::size_t n = std::size_t{width} * height;
    for (std::int16_t id : ids) {
        TBytes samples = id == -1 ? Ramp(n, 0, 7) : Ramp(n, 40 * (id + 1), id + 2);
        // Runs for PackBits to find.
        for (std::size_t i = 0; i < n / 3; ++i)
            samples[i] = samples[0];
        layer.channels.push_back({id, coding, samples, {}, {}});
    }
    return layer;
}

inline TBytes ColourPlane(const TPNGObject& image, int channel) {
    TBytes out;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        for (std::uint32_t x = 0; x < image.Width(); ++x)
            out.push_back(image.ColourRow(y)[3 * x + channel]);
    return out;
}
inline TBytes AlphaPlane(const TPNGObject& image) {
    TBytes out;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        out.insert(out.end(), image.AlphaRow(y), image.AlphaRow(y) + image.Width());
    return out;
}

// A user mask between colour channels, stored data longer than the rows need, an alpha
// channel and a colour channel that store nothing, a repeated id, a layer of alpha alone, one
// without rows, and a group.
inline TTestDocument MixedChannelsDocument() {
    TTestDocument document;
    TTestLayer layer = RampLayer("mixed", 9, 4, TChannelCoding::PackBits, {0, 1, 2});
    layer.channels.insert(layer.channels.begin() + 1, {-2, TChannelCoding::Raw, TBytes(36, 0xAB), {}, {}});
    // The code 0 (raw), 36 samples, 5 bytes of padding.
    TBytes padded(2 + 36 + 5, 0x11);
    padded[0] = padded[1] = 0;
    std::fill(padded.end() - 5, padded.end(), std::uint8_t{0xEE});
    layer.channels[2].storedBytes = padded; // red, raw, with 5 bytes of padding
    layer.channels.push_back({-1, TChannelCoding::Raw, {}, TBytes{}, {}});
    layer.channels.push_back({2, TChannelCoding::Raw, TBytes(36, 0x22), {}, {}});
    TTestLayer alphaOnly = RampLayer("alpha only", 6, 2, TChannelCoding::Raw, {-1});
    TTestLayer flat = TTestLayer::Solid("flat", 0, 0, 5, 0, 1, 2, 3, 0);
    document.layers = {layer, alphaOnly, flat, TTestLayer::GroupEnd(), TTestLayer::GroupFolder("group")};
    return document;
}

// A document of a 4 x 3 layer with alpha, changed as told, then a 2 x 2 one.
inline std::function<TBytes()> WithLayer(std::function<void(TTestLayer&)> change) {
    return [change] {
        TTestDocument document;
        TTestLayer layer = TTestLayer::Solid("first", 0, 0, 4, 3, 1, 2, 3, 0);
        change(layer);
        document.layers = {layer, TTestLayer::Solid("second", 0, 0, 2, 2, 1, 1, 1)};
        return WritePsd(document);
    };
}

inline const std::string kDamaged = "the file is damaged or truncated (";

// A file the reader must fail on, with the text of its error.
struct THostileCase {
    const char* what;
    std::function<TBytes()> make;
    std::string text;           // after "case.psd: "
    bool alsoWithOnlyLayerInfo; // fails when only the records are read too
};

// Each file fails with its clear error, naming the file, and leaves the table as it was.
inline void ExpectClearErrors(std::span<const THostileCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBytes bytes = c.make();
        for (bool onlyInfo : {false, true}) {
            TTable table;
            try {
                Read(bytes, table, {.OnlyLayerInfo = onlyInfo});
                EXPECT_TRUE(onlyInfo && !c.alsoWithOnlyLayerInfo) << "loaded, onlyInfo " << onlyInfo;
                continue;
            } catch (const EPSDError& error) {
                EXPECT_TRUE(!onlyInfo || c.alsoWithOnlyLayerInfo) << error.what();
                EXPECT_EQ(std::string(error.what()), "case.psd: " + c.text);
            }
            EXPECT_TRUE(table.Untouched());
        }
    }
}

} // namespace psdkvx::test
