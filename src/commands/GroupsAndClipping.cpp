#include "GroupsAndClipping.h"

namespace psdkvx {

namespace {

// The clipping byte of a layer clipped to the one below.
constexpr std::uint8_t kClipped = 1;
// The clipping byte of a layer that can be a base.
constexpr std::uint8_t kNotClipped = 0;

bool IsFolder(const TPSDLayerRecord& record) {
    return record.SectionType == kSectionOpenFolder || record.SectionType == kSectionClosedFolder;
}

} // namespace

std::vector<const TPSDLayerRecord*> EnclosingGroups(const TDocument& document,
                                                    const TPSDLayerRecord& record) {
    std::vector<const TPSDLayerRecord*> groups;
    // A folder lies above its members, so the walk only climbs, and ends.
    int at = document.IndexOf(record);
    for (int folder = record.EnclosingGroup; folder > at && folder <= document.LayerCount;
         folder = document.Layers[folder].EnclosingGroup) {
        groups.push_back(&document.Layers[folder]);
        at = folder;
    }
    return groups;
}

bool InHiddenGroup(const TDocument& document, const TPSDLayerRecord& record) {
    for (const TPSDLayerRecord* group : EnclosingGroups(document, record))
        if (group->IsHidden()) return true;
    return false;
}

TClipBase ClipBaseOf(const TDocument& document, const TPSDLayerRecord& record) {
    if (record.Clipping != kClipped) return {};
    for (int below = document.IndexOf(record) - 1; below >= 1; --below) {
        const TPSDLayerRecord& candidate = document.Layers[below];
        if (candidate.EnclosingGroup != record.EnclosingGroup) continue;
        if (candidate.SectionType == kSectionDivider) return {};
        if (candidate.Clipping != kNotClipped) continue;
        return {IsFolder(candidate) ? TClipBase::TKind::Group : TClipBase::TKind::Layer, &candidate};
    }
    return {};
}

} // namespace psdkvx
