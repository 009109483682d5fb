#include "ExportPlan.h"

#include "GroupsAndClipping.h"
#include "NameRules.h"
#include "ShownRows.h"

#include "platform/Paths.h"
#include "platform/SystemText.h"

#include <algorithm>

namespace psdkvx {

namespace {

// The layer's own pixels as the plan holds them: the document keeps them.
std::shared_ptr<const TPixelRows> LayerPixels(const TPSDLayerRecord& record) {
    return std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), record.Pixels());
}

} // namespace

TLayerExport LayerExport(const TPSDLayerRecord& record) {
    const bool empty = record.Width == 0 || record.Height == 0;
    // A group marker is named as such only when it would not be exported anyway: the rule
    // itself looks at visibility, size and pixels, never at the section type.
    if (empty && record.IsGroupMarker()) return TLayerExport::GroupMarker;
    if (record.IsHidden()) return TLayerExport::Hidden;
    if (empty) return TLayerExport::NoPixels;
    if (record.Pixels() == nullptr) return TLayerExport::OnlyLayerInfo;
    return TLayerExport::Exported;
}

TLayerExport LayerExport(const TDocument& document, const TPSDLayerRecord& record,
                         const TExportOptions& options) {
    const TLayerExport alone = LayerExport(record);
    if (!options.AsShown || alone == TLayerExport::GroupMarker || alone == TLayerExport::Hidden) return alone;
    if (InHiddenGroup(document, record)) return TLayerExport::HiddenGroup;
    const TClipBase clip = ClipBaseOf(document, record);
    if (clip.Kind != TClipBase::TKind::None && clip.Base->IsHidden()) return TLayerExport::HiddenBase;
    return alone;
}

bool IsExportedLayer(const TPSDLayerRecord& record) {
    return LayerExport(record) == TLayerExport::Exported;
}

std::vector<int> ExportedLayers(const TDocument& document) {
    std::vector<int> layers;
    for (const TPSDLayerRecord& record : document.Records())
        if (IsExportedLayer(record)) layers.push_back(document.IndexOf(record));
    return layers;
}

std::string LayerFileName(const std::string& base, const std::string& name, std::int64_t left,
                          std::int64_t top) {
    return base + "_" + FileNamePart(name) + "(" + std::to_string(left) + "," + std::to_string(top) + ").png";
}

std::string LayerFileName(const std::string& base, const TPSDLayerRecord& record) {
    return LayerFileName(base, record.Name, record.Left, record.Top);
}

std::optional<std::string> ProjectFileBase(const TDocument& document) {
    return SystemTextFromUnicode(PngBaseName(ExtractFileName(document.FileName)));
}

std::string TPlannedPng::FileName() const {
    return Path ? ExtractFileName(*Path) : std::string();
}

const TPlannedPng* TExportPlan::Find(int layer) const {
    const auto found = std::lower_bound(Pngs.begin(), Pngs.end(), layer,
                                        [](const TPlannedPng& png, int l) { return png.Layer < l; });
    return found != Pngs.end() && found->Layer == layer ? &*found : nullptr;
}

TExportPlan PlanExport(const TDocument& document, const TExportOptions& options) {
    TExportPlan plan;
    plan.Options = options;
    plan.Base = ProjectFileBase(document);
    const std::string folder = ExtractFilePath(document.FileName);
    for (const TPSDLayerRecord& record : document.Records()) {
        if (LayerExport(document, record, options) != TLayerExport::Exported) continue;
        TPlannedPng& png = plan.Pngs.emplace_back();
        std::shared_ptr<const TPixelRows> rows = LayerPixels(record);
        png.Alpha = record.Opacity;
        // The alpha-changing options come first: what follows shapes the shown rows.
        if (options.AsShown) {
            TShownRows shown = ShownRows(document, record);
            rows = std::move(shown.Rows);
            png.Alpha = shown.Opacity;
            png.From = std::move(shown.From);
        }
        png.Layer = document.IndexOf(record);
        png.Placed = {record.Left, record.Top, rows->Width(), rows->Height()};
        png.Format = rows->Format();
        plan.Rows.push_back(std::move(rows));
        if (!plan.Base) continue;
        png.Listed = LayerFileName(*plan.Base, record.Name, png.Placed.Left, png.Placed.Top);
        // On Windows the listed bytes are read through the code page, as the file functions of
        // whoever reads the project file read them.
        if (const std::optional<std::string> name = FileNameFromSystemText(png.Listed))
            png.Path = JoinPath(folder, *name);
    }
    return plan;
}

} // namespace psdkvx
