// What of a layer its PNG does not show as the document does, as short codes for the
// exporter's report, in this order:
//   effects                    enabled layer effects (lfx2, lrFX, lmfx)
//   blend-mode                 a layer's mode other than normal; a group's other than pass-through or normal
//   adjustment                 an adjustment layer: its effect on the layers below is in no PNG
//   fill-layer-without-pixels  a fill layer that stores no rows or no columns
//   mask-feather               a mask's feather, which is not applied
//   vector-mask-only           a vector mask with no rasterised channel (-2); not for fill and shape
//                              layers, whose pixels hold their shape
//   clipping-to-group          a layer clipped to a group: the group would have to be composited
// and, for an exported layer when the export does not show layers as the document does, what
// doing so would change:
//   mask                       an enabled mask (its own or a group's) lowers some of its alpha
//   clipping                   it is clipped to a layer below
//   hidden-group               a group around it is hidden
//   fill-opacity               its fill opacity is below 255
// then
//   knockout                   knockout is set
//   blend-if                   its blending ranges are not the default
// A layer that does not show in the document (hidden itself, in a hidden group, clipped to a
// hidden base) gets only what the export would change.
#pragma once

#include "Document.h"
#include "ExportPlan.h"

#include <string>
#include <vector>

namespace psdkvx {

// The record's warnings for a save by plan. Reads the layer's masks (for "mask"); a mask that
// cannot be read gives no "mask".
std::vector<std::string> LayerWarnings(const TDocument& document, const TExportPlan& plan,
                                       const TPSDLayerRecord& record);

} // namespace psdkvx
