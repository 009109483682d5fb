#include "LayerAppearance.h"

#include "EffectsBlock.h"
#include "SourceReader.h"

#include <algorithm>
#include <string_view>

namespace psdkvx {

namespace {

std::string_view KeyText(const std::array<char, 4>& key) {
    return {key.data(), key.size()};
}

// Adjustment layers, by the key of the block that holds their settings.
constexpr std::array<std::string_view, 18> kAdjustmentKeys = {"levl", "curv", "brit", "blnc", "hue ", "hue2",
                                                              "selc", "thrs", "nvrt", "post", "mixr", "grdm",
                                                              "phfl", "expA", "vibA", "clrL", "blwh", "CgEd"};
// Fill layers (and shape layers, whose fill is vscg), by the key of the block that holds their fill.
constexpr std::array<std::string_view, 4> kFillKeys = {"SoCo", "GdFl", "PtFl", "vscg"};

bool OneOf(std::string_view key, std::span<const std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A vector mask block: a version, then flags whose bit 2 switches the mask off.
constexpr std::uint32_t kVectorMaskDisabled = 4;

} // namespace

bool IsAppearanceKey(const std::array<char, 4>& key) {
    const std::string_view k = KeyText(key);
    return k == "iOpa" || k == "lsct" || k == "lsdk" || k == "lfx2" || k == "lmfx" || k == "lrFX" ||
           k == "vmsk" || k == "vsms" || k == "knko" || OneOf(k, kAdjustmentKeys) || OneOf(k, kFillKeys);
}

void ReadAppearanceBlock(const std::array<char, 4>& key, std::span<const std::uint8_t> data,
                         std::uint32_t length, TLayerAppearance& appearance) {
    const std::string_view k = KeyText(key);
    const bool whole = data.size() == length;
    if (k == "iOpa") {
        if (!data.empty()) appearance.FillOpacity = data[0];
    } else if (k == "knko") {
        if (!data.empty()) appearance.Knockout = data[0] != 0;
    } else if (k == "lsct" || k == "lsdk") {
        // The section type, then (from Photoshop 6 on) a signature and the group's blend mode.
        if (data.size() >= 12) {
            std::array<char, 4> mode{};
            std::copy(data.begin() + 8, data.begin() + 12, reinterpret_cast<std::uint8_t*>(mode.data()));
            appearance.SectionBlendMode = mode;
        }
    } else if (k == "lfx2" || k == "lmfx") {
        const bool on = !whole || DescriptorEffectsEnabled(data);
        appearance.DescriptorEffects = appearance.DescriptorEffects.value_or(false) || on;
    } else if (k == "lrFX") {
        appearance.RecordEffects = !whole || RecordEffectsEnabled(data);
    } else if (k == "vmsk" || k == "vsms") {
        if (data.size() >= 8)
            appearance.VectorMask = (BigEndianLong(data.data() + 4) & kVectorMaskDisabled) == 0;
    } else if (OneOf(k, kFillKeys)) {
        appearance.FillLayer = true;
    } else if (OneOf(k, kAdjustmentKeys)) {
        appearance.Adjustment = true;
    }
}

bool NonDefaultBlendingRanges(std::span<const std::uint8_t> data) {
    // Ranges of four bytes: black low and high, white low and high; the composite grey ranges
    // first, then each channel's source and destination.
    for (std::size_t at = 0; at + 4 <= data.size(); at += 4)
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 255 || data[at + 3] != 255) return true;
    return false;
}

} // namespace psdkvx
