// A second reader, apart from the program's, for checking layers shown as in their document:
// it reads a whole PSD held in memory with its own walk (records, layer mask data, lsct/lsdk,
// iOpa) and decodes the transparency and mask channels itself (raw, PackBits, zip), then works
// out each layer's shown alpha with plain loops over whole planes in document coordinates:
// stored alpha, mask -2, mask -3, the groups' masks from the innermost out, the clip base's
// alpha after its masks, fill opacity, each step rounded half up. Test code only; it trusts
// the file (the fixtures it reads load whole).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx::test {

struct TModelMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t defaultColour = 0, flags = 0;
    std::vector<std::uint8_t> samples; // (bottom - top) x (right - left), or empty: default throughout
};

struct TModelRecord {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t opacity = 255, clipping = 0, flags = 0, fillOpacity = 255;
    int sectionType = -1;
    std::optional<TModelMask> userMask, realMask; // -2 and -3, placed by the mask data
    std::uint8_t userDensity = 255, vectorDensity = 255;
    std::vector<std::uint8_t> alpha; // channel -1, empty when the layer has none
    bool hasAlpha = false;
    int parent = 0;   // the folder record around it (from 1), 0 at the top level
    int clipBase = 0; // the record it is clipped to (a layer, not a folder), 0 for none
    bool clippedToGroup = false;

    std::uint32_t Width() const { return right > left ? static_cast<std::uint32_t>(right - left) : 0; }
    std::uint32_t Height() const { return bottom > top ? static_cast<std::uint32_t>(bottom - top) : 0; }
};

struct TModelDocument {
    std::vector<TModelRecord> records; // file order
};

// Reads the document's bytes. Throws std::runtime_error for anything it does not read.
TModelDocument ReadModelDocument(const std::vector<std::uint8_t>& bytes);

// Record r's shown alpha (r from 1), row by row over its rectangle.
std::vector<std::uint8_t> ModelShownAlpha(const TModelDocument& document, int r);
// Whether a folder around record r is hidden; whether its clip base is hidden.
bool ModelInHiddenGroup(const TModelDocument& document, int r);
bool ModelBaseHidden(const TModelDocument& document, int r);
// The Alpha= of record r: its opacity, the groups' from the innermost out, the clip base's.
std::uint8_t ModelShownOpacity(const TModelDocument& document, int r);

} // namespace psdkvx::test
