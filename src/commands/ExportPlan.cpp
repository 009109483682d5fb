#include "ExportPlan.h"

#include "GroupsAndClipping.h"
#include "LayerGroups.h"
#include "NameRules.h"
#include "Placement.h"
#include "ProjectFile.h"
#include "ShownRows.h"

#include "image/FormatRows.h"
#include "platform/Paths.h"
#include "platform/SystemText.h"

#include "toolkit/WorkerPool.h"

#include <algorithm>

namespace psdkvx {

namespace {

// The layer's own pixels as the plan holds them: the document keeps them.
std::shared_ptr<const TPixelRows> LayerPixels(const TPSDLayerRecord& record) {
    return std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), record.Pixels());
}

// The name a pattern gives the PNG of a layer placed at `placed`.
std::string PatternFileName(const TNamePattern& pattern, const TDocument& document, const std::string& base,
                            const std::vector<int>& groups, const TPSDLayerRecord& record,
                            const TPixelRect& placed) {
    TNameFacts facts;
    facts.Doc = base;
    facts.Name = record.Name;
    for (int group : groups)
        facts.Path += document.Layers[group].Name + "-";
    facts.Path += record.Name;
    if (!groups.empty()) facts.Group = document.Layers[groups.back()].Name;
    facts.Index = document.IndexOf(record);
    facts.Left = placed.Left;
    facts.Top = placed.Top;
    facts.Width = placed.Width;
    facts.Height = placed.Height;
    return ExpandNamePattern(pattern, facts) + ".png";
}

// The format of a layer's PNG: the document's colour model (the window holds a greyscale layer
// as grey RGB), 8 bits unless the options ask for a 16-bit document's own depth, and alpha as the
// decision at that depth has it.
TSampleFormat PngFormat(const TDocument& document, const TPSDLayerRecord& record, const TPixelRows& pixels,
                        const TExportOptions& options) {
    TSampleFormat format = pixels.Format();
    if (document.Header.ColourMode == kModeGreyscale) format.Colour = TColourModel::Grey;
    const bool storedDepth = options.PngDepth == 16 && format.BitsPerSample == 16;
    format.BitsPerSample = storedDepth ? 16 : 8;
    if (storedDepth) format.Alpha = format.Alpha && record.StoredDepthAlpha;
    return format;
}

// The layer's pixels in the PNG's format, before anything else is done with them.
std::shared_ptr<const TPixelRows> InPngFormat(std::shared_ptr<const TPixelRows> rows,
                                              const TSampleFormat& format) {
    if (rows->Format() == format) return rows;
    return std::make_shared<TFormatRows>(std::move(rows), format);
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

TLayerExport TExportPlan::ExportOf(const TDocument& document, const TPSDLayerRecord& record) const {
    if (std::find(Empty.begin(), Empty.end(), document.IndexOf(record)) != Empty.end())
        return TLayerExport::Empty;
    return LayerExport(document, record, Options);
}

TExportPlan PlanExport(const TDocument& document, const TExportOptions& options, unsigned threads) {
    TExportPlan plan;
    plan.Options = options;
    plan.Base = ProjectFileBase(document);
    const bool elsewhere = !options.OutputFolder.empty();
    const std::string folder = elsewhere ? options.OutputFolder : ExtractFilePath(document.FileName);
    plan.ProjectFile = elsewhere ? JoinPath(folder, ProjectFileName(ExtractFileName(document.FileName)))
                                 : ProjectFileName(document.FileName);
    const std::vector<std::vector<int>> groups =
        options.Names ? EnclosingGroups(document) : std::vector<std::vector<int>>();

    // Each exported layer as the options show and place it: the alpha-changing options first,
    // then the PNG's format, then extent, scale and padding. The looks at alpha this takes run
    // side by side.
    std::vector<int> layers;
    for (const TPSDLayerRecord& record : document.Records())
        if (LayerExport(document, record, options) == TLayerExport::Exported)
            layers.push_back(document.IndexOf(record));
    struct TLayerPng {
        std::optional<TPlacement> placement;
        std::uint8_t alpha = 255;
        std::vector<int> from;
    };
    std::vector<TLayerPng> made(layers.size());
    const bool looks = options.ShapesPngs() || options.AsShown;
    // Layers side by side, and the threads left over for the bands of each one's look.
    const unsigned bandThreads = static_cast<unsigned>(
        std::max<std::size_t>(1, ThreadCount(threads) / std::max<std::size_t>(layers.size(), 1)));
    RunInOrderUntil(layers.size(), looks ? threads : 1, {}, [&](std::size_t i, unsigned) {
        const TPSDLayerRecord& record = document.Layers[layers[i]];
        std::shared_ptr<const TPixelRows> rows = LayerPixels(record);
        made[i].alpha = record.Opacity;
        if (options.AsShown) {
            TShownRows shown = ShownRows(document, record);
            rows = std::move(shown.Rows);
            made[i].alpha = shown.Opacity;
            made[i].from = std::move(shown.From);
        }
        rows = InPngFormat(rows, PngFormat(document, record, *rows, options));
        const TPixelRect stored{record.Left, record.Top, rows->Width(), rows->Height()};
        made[i].placement = options.ShapesPngs() ? PlaceLayer(std::move(rows), stored, document.Header.Width,
                                                              document.Header.Height, options, bandThreads)
                                                 : TPlacement{stored, std::move(rows)};
    });

    for (std::size_t i = 0; i < layers.size(); ++i) {
        const TPSDLayerRecord& record = document.Layers[layers[i]];
        std::optional<TPlacement>& placement = made[i].placement;
        if (!placement) {
            plan.Empty.push_back(layers[i]);
            continue;
        }
        TPlannedPng& png = plan.Pngs.emplace_back();
        png.Layer = layers[i];
        png.Placed = placement->Placed;
        png.Format = placement->Rows->Format();
        png.Alpha = made[i].alpha;
        png.From = std::move(made[i].from);
        plan.Rows.push_back(std::move(placement->Rows));
        if (!plan.Base) continue;
        png.Listed = options.Names ? PatternFileName(*options.Names, document, *plan.Base,
                                                     groups[static_cast<std::size_t>(png.Layer) - 1], record,
                                                     png.Placed)
                                   : LayerFileName(*plan.Base, record.Name, png.Placed.Left, png.Placed.Top);
        // On Windows the listed bytes are read through the code page, as the file functions of
        // whoever reads the project file read them.
        if (const std::optional<std::string> name = FileNameFromSystemText(png.Listed))
            png.Path = JoinPath(folder, *name);
    }
    return plan;
}

} // namespace psdkvx
