#include "ExportPlan.h"

#include "NameRules.h"

#include "platform/Paths.h"
#include "platform/SystemText.h"

#include <algorithm>

namespace psdkvx {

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

bool IsExportedLayer(const TPSDLayerRecord& record) {
    return LayerExport(record) == TLayerExport::Exported;
}

std::vector<int> ExportedLayers(const TDocument& document) {
    std::vector<int> layers;
    for (const TPSDLayerRecord& record : document.Records())
        if (IsExportedLayer(record)) layers.push_back(document.IndexOf(record));
    return layers;
}

std::string LayerFileName(const std::string& base, const TPSDLayerRecord& record) {
    return base + "_" + FileNamePart(record.Name) + "(" + std::to_string(record.Left) + "," +
           std::to_string(record.Top) + ").png";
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

TExportPlan PlanExport(const TDocument& document) {
    TExportPlan plan;
    plan.Base = ProjectFileBase(document);
    const std::string folder = ExtractFilePath(document.FileName);
    for (const TPSDLayerRecord& record : document.Records()) {
        if (!IsExportedLayer(record)) continue;
        TPlannedPng& png = plan.Pngs.emplace_back();
        png.Layer = document.IndexOf(record);
        png.Top = record.Top;
        png.Left = record.Left;
        png.Width = record.Width;
        png.Height = record.Height;
        png.Rows = record.Pixels();
        if (!plan.Base) continue;
        png.Listed = LayerFileName(*plan.Base, record);
        // On Windows the listed bytes are read through the code page, as the file functions of
        // whoever reads the project file read them.
        if (const std::optional<std::string> name = FileNameFromSystemText(png.Listed))
            png.Path = JoinPath(folder, *name);
    }
    return plan;
}

} // namespace psdkvx
