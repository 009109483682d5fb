// What a save writes, decided once: which layers get a PNG, and for each its placed rectangle,
// the name the project file lists (from the placed Left and Top), the path the file is written
// to, its samples' format and the rows it is written from, with whatever adapters the export's
// options put between the layer's pixels and the PNG. The project file, the PNG writers, the
// exporter's report and its watch all read this plan, so that a PNG's name, place and pixels
// are decided here alone.
#pragma once

#include "Document.h"
#include "ExportOptions.h"
#include "image/PixelRows.h"
#include "image/RectRows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

// Whether a layer gets a PNG, or the reason it does not. The save and every account of it
// (the exporter's summary and report) take the answer from LayerExport alone.
enum class TLayerExport {
    Exported,      // a visible layer with an image that has rows and columns
    GroupMarker,   // a group's folder or closing record without rows or columns
    Hidden,        // the layer is not visible
    HiddenGroup,   // shown as in the document: a group around the layer is hidden
    HiddenBase,    // shown as in the document: the layer is clipped to a hidden base
    NoPixels,      // no rows or no columns
    OnlyLayerInfo, // would be exported, but only layer information was read
    Empty,         // the export's options leave no pixel whose alpha is above 0 (the plan says so)
};
// The rule of a save without options: the record alone decides.
TLayerExport LayerExport(const TPSDLayerRecord& record);
// The rule of a save with these options (AsShown looks at the groups and the clip base too).
TLayerExport LayerExport(const TDocument& document, const TPSDLayerRecord& record,
                         const TExportOptions& options);
// LayerExport(record) == TLayerExport::Exported.
bool IsExportedLayer(const TPSDLayerRecord& record);
// The table indexes of the exported layers in file order: the PNG files a save writes.
std::vector<int> ExportedLayers(const TDocument& document);

// base "_" FileNamePart(name) "(" left "," top ")" ".png", in the system's text
std::string LayerFileName(const std::string& base, const std::string& name, std::int64_t left,
                          std::int64_t top);
// The same for a layer at its stored place.
std::string LayerFileName(const std::string& base, const TPSDLayerRecord& record);
// The base of the PNG names the project file lists: PngBaseName of the PSD's file name, in the
// system's text; nothing when the system's text cannot hold it.
std::optional<std::string> ProjectFileBase(const TDocument& document);

// What one PNG of a save is: the facts every account of the save reads.
struct TPlannedPng {
    int Layer = 0;     // the layer's index in the table (1 = first in the file)
    TPixelRect Placed; // where the PNG lies in the output's pixels, and its size
    TSampleFormat Format;
    std::uint8_t Alpha = 255; // the project file's Alpha=: the layer's opacity, or as shown
    // Other records (by number) whose pixels or masks this PNG is made from (AsShown: the clip
    // base, groups whose masks apply); empty when only the layer's own are.
    std::vector<int> From;
    // The name the project file lists, in the system's text; empty when there is no base.
    std::string Listed;
    // Where the PNG is written: beside the PSD (or in the output folder), the file that Listed
    // names in the system's text; nothing when there is no base or no file can have that name.
    std::optional<std::string> Path;

    bool IsTransparent() const { return Format.Alpha; }
    // The file's name without its folder; empty without a path.
    std::string FileName() const;
};

struct TExportPlan {
    TExportOptions Options;
    // The base of every listed name; nothing when the PSD's name cannot be written in the
    // project file (the save then fails before it writes anything).
    std::optional<std::string> Base;
    // Where the project file is written: ProjectFileName beside the PSD, or in the output folder.
    std::string ProjectFile;
    std::vector<TPlannedPng> Pngs; // every exported layer, in file order
    // What each PNG is written from, Rows[i] for Pngs[i]: the layer's pixels through the
    // adapters the options ask for. Valid as long as the document; kept apart from the facts
    // so that an account of the save can keep those without holding any pixels.
    std::vector<std::shared_ptr<const TPixelRows>> Rows;
    // Layers the rule exports that the options leave without a pixel whose alpha is above 0:
    // no PNG, no line in the project file.
    std::vector<int> Empty;

    // The planned PNG of a layer, or nothing when the layer is not exported.
    const TPlannedPng* Find(int layer) const;
    // What the save does with a layer: LayerExport with the plan's options, unless they left it
    // empty.
    TLayerExport ExportOf(const TDocument& document, const TPSDLayerRecord& record) const;
};

// The plan of saving the document as it is now, with these options. The looks at the layers'
// alpha that trimming, reshaping and AsShown need run on up to `threads` threads (0: one per
// processor), and throw what reading the rows throws (EPSDError, for a mask that cannot be read
// too, EFOpenError).
TExportPlan PlanExport(const TDocument& document, const TExportOptions& options = {}, unsigned threads = 0);

} // namespace psdkvx
