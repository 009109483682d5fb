// What a layer's record says of how the layer looks beyond its stored pixels: its masks, its
// fill opacity, a group's blend mode, its effects, whether it is an adjustment or a fill layer,
// its vector mask, knockout and blending ranges. An export that shows layers as the document
// does applies what a PNG can hold and tells of the rest.
#pragma once

#include "LayerMasks.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace psdkvx {

struct TLayerAppearance {
    TLayerMasks Masks;
    std::uint8_t FillOpacity = 255; // iOpa: multiplies the layer's alpha, its effects aside
    // The blend mode key of the lsct/lsdk block, which is a group's own mode (its record's mode
    // field says "norm"); nothing when the block holds none.
    std::optional<std::array<char, 4>> SectionBlendMode;
    // Whether an effects block switches some effect on: lfx2 and lmfx decide where there is one
    // (lrFX is kept beside them for old readers), lrFX alone otherwise.
    std::optional<bool> DescriptorEffects;
    std::optional<bool> RecordEffects;
    bool Adjustment = false; // an adjustment layer: it changes the layers below, not itself
    bool FillLayer = false;  // a solid colour, gradient or pattern fill, or a shape layer's fill
    bool VectorMask = false; // a vector mask that is switched on (vmsk, vsms)
    bool Knockout = false;   // knko other than 0
    bool BlendIf = false;    // blending ranges other than everything through

    bool EffectsOn() const { return DescriptorEffects ? *DescriptorEffects : RecordEffects.value_or(false); }
};

// Blocks larger than this are not looked into: an effects block so large is taken as switched on.
inline constexpr std::uint32_t kMostAppearanceBlockBytes = std::uint32_t{1} << 20;

// Whether a block of this key tells something of the layer's look.
bool IsAppearanceKey(const std::array<char, 4>& key);
// Reads what the block tells into appearance. data is the block's first bytes (at most
// kMostAppearanceBlockBytes), length its whole length.
void ReadAppearanceBlock(const std::array<char, 4>& key, std::span<const std::uint8_t> data,
                         std::uint32_t length, TLayerAppearance& appearance);

// Whether the blending ranges field (its length excluded) holds a range other than the one
// that lets everything through (black 0 to 0, white 255 to 255).
bool NonDefaultBlendingRanges(std::span<const std::uint8_t> data);

} // namespace psdkvx
