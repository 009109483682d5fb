// Where a layer sits in its document: the groups around it, and the base it is clipped to.
#pragma once

#include "Document.h"

#include <vector>

namespace psdkvx {

// The folder records of the groups around the record, the innermost first.
std::vector<const TPSDLayerRecord*> EnclosingGroups(const TDocument& document, const TPSDLayerRecord& record);
// Whether any group around the record is hidden.
bool InHiddenGroup(const TDocument& document, const TPSDLayerRecord& record);

// What a layer is clipped to. A layer whose clipping byte is 1 (any other value: not clipped) is
// clipped to the nearest record below it in the same group whose clipping byte is 0; a group's
// closing marker there (the clipped layer is its group's lowest) or no record at all leaves it
// unclipped, and a group's folder record makes the group its base.
struct TClipBase {
    enum class TKind { None, Layer, Group };
    TKind Kind = TKind::None;
    const TPSDLayerRecord* Base = nullptr; // Layer and Group: the base's record
};
TClipBase ClipBaseOf(const TDocument& document, const TPSDLayerRecord& record);

} // namespace psdkvx
