/*
 * Collects the codes for one layer by looking at its record, at the groups and clip base around
 * it, and at the save's plan. Two conditions steer it: whether the layer shows in the document,
 * and whether the plan gives it a PNG. They are independent, so a layer in a hidden group can
 * still get the codes about its export. The codes are appended in their documented order, which is
 * why the test of shows comes twice.
 */
#include "LayerWarnings.h"

#include "GroupsAndClipping.h"
#include "ShownRows.h"

#include <array>
#include <exception>
#include <string_view>

namespace psdkvx {

namespace {

bool Is(const std::array<char, 4>& key, std::string_view text) {
    return std::string_view(key.data(), key.size()) == text;
}

bool OtherBlendMode(const TPSDLayerRecord& record) {
    if (!record.IsGroupMarker()) return !Is(record.BlendMode, "norm");
    // A group's mode comes from its section block when that holds one, and from the record's own
    // blend mode otherwise.
    const std::array<char, 4> mode = record.Appearance.SectionBlendMode.value_or(record.BlendMode);
    return !Is(mode, "pass") && !Is(mode, "norm");
}

bool ListsChannel(const TPSDLayerRecord& record, std::int16_t id) {
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k)
        if (record.ChannelInfo[k].ID == id) return true;
    return false;
}

// The feather is one flag for both masks, so it counts as soon as either of them is present and
// enabled.
bool FeatherOnEnabledMask(const TLayerMasks& masks) {
    return masks.Feathered &&
           ((masks.First && masks.First->Enabled()) || (masks.Real && masks.Real->Enabled()));
}

bool MaskLowersAlpha(const TDocument& document, const TPSDLayerRecord& record) {
    try {
        return MasksLowerAlpha(document, record);
    } catch (const std::exception&) {
        return false; // a mask that cannot be read: the export that applies masks says so
    }
}

} // namespace

std::vector<std::string> LayerWarnings(const TDocument& document, const TExportPlan& plan,
                                       const TPSDLayerRecord& record) {
    std::vector<std::string> warnings;
    if (record.IsHidden()) return warnings;
    const TLayerAppearance& look = record.Appearance;
    const bool inHiddenGroup = InHiddenGroup(document, record);
    const TClipBase clip = ClipBaseOf(document, record);
    // The kind is tested first because Base is null when there is no clip base.
    const bool shows = !inHiddenGroup && !(clip.Kind != TClipBase::TKind::None && clip.Base->IsHidden());
    // Find also gives nothing for a layer the options left empty, so such a layer gets none of the
    // codes about its export.
    const bool exported = plan.Find(document.IndexOf(record)) != nullptr;

    if (shows) {
        if (look.EffectsOn()) warnings.emplace_back("effects");
        if (OtherBlendMode(record)) warnings.emplace_back("blend-mode");
        if (look.Adjustment) warnings.emplace_back("adjustment");
        if (look.FillLayer && (record.Width == 0 || record.Height == 0))
            warnings.emplace_back("fill-layer-without-pixels");
        if (FeatherOnEnabledMask(look.Masks)) warnings.emplace_back("mask-feather");
        // A fill or shape layer stores its shape drawn in its own pixels; any other layer's vector
        // mask shows only through a rasterised channel.
        if (look.VectorMask && !look.FillLayer && !ListsChannel(record, kChannelUserMask))
            warnings.emplace_back("vector-mask-only");
        if (clip.Kind == TClipBase::TKind::Group) warnings.emplace_back("clipping-to-group");
    }
    // With AsShown these differences are already worked into the PNG or its planned alpha, so they
    // are not reported.
    if (!plan.Options.AsShown && exported) {
        if (MaskLowersAlpha(document, record)) warnings.emplace_back("mask");
        if (clip.Kind == TClipBase::TKind::Layer) warnings.emplace_back("clipping");
        if (inHiddenGroup) warnings.emplace_back("hidden-group");
        if (look.FillOpacity != 255) warnings.emplace_back("fill-opacity");
    }
    if (shows) {
        if (look.Knockout) warnings.emplace_back("knockout");
        if (look.BlendIf) warnings.emplace_back("blend-if");
    }
    return warnings;
}

} // namespace psdkvx
