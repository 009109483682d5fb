#include "ExportMemory.h"

#include <algorithm>

namespace psdkvx {

namespace {

// What a PNG holds, beyond the rows: everything of the layer and the export's options that its
// name or bytes follow.
std::string LayerKey(const TPlannedPng& png, const TPSDLayerRecord& record, const TExportOptions& options) {
    std::string key = record.Name;
    key += '\0';
    key += std::string(ExtentName(options.Extent)) + ',' + ScaleText(options.Scale) + ',' +
           std::to_string(options.Padding) + ',';
    for (std::int64_t number :
         {png.Placed.Left, png.Placed.Top, std::int64_t{png.Placed.Width}, std::int64_t{png.Placed.Height},
          std::int64_t{record.ChannelCount}, static_cast<std::int64_t>(record.ChannelDataSum.bytes),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.low),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.high)})
        key += std::to_string(number) + ',';
    for (std::uint16_t k = 0; k < record.ChannelCount && k < record.ChannelInfo.size(); ++k)
        key += std::to_string(record.ChannelInfo[k].ID) + ':' + std::to_string(record.ChannelInfo[k].Length) +
               ',';
    return key;
}

} // namespace

std::optional<std::uint64_t> TExportMemory::KnownInPlace(const TPlannedPng& png,
                                                         const TPSDLayerRecord& record,
                                                         const TExportOptions& options) const {
    if (!png.Path) return std::nullopt;
    for (const TPlaced& placed : placed_) {
        if (placed.path != *png.Path || placed.layer != LayerKey(png, record, options)) continue;
        const auto now = FileStampOf(*png.Path);
        if (now && *now == placed.stamp) return now->size;
    }
    return std::nullopt;
}

std::vector<std::string> TExportMemory::Remember(const TDocument& document, const TSaveResult& saved,
                                                 const TExportOptions& options) {
    if (!remembers_) return {};
    std::vector<TPlaced> placed;
    for (const TPngWritten& png : saved.Written) {
        if (const auto stamp = FileStampOf(*png.Png.Path))
            placed.push_back(
                {LayerKey(png.Png, document.Layers[png.Png.Layer], options), *png.Png.Path, *stamp});
    }
    std::vector<std::string> gone;
    for (const TPlaced& before : placed_) {
        const bool still = std::any_of(saved.Written.begin(), saved.Written.end(),
                                       [&](const TPngWritten& png) { return png.Png.Path == before.path; });
        if (!still) gone.push_back(ExtractFileName(before.path));
    }
    placed_ = std::move(placed);
    projectFileOurs_ = true;
    return gone;
}

} // namespace psdkvx
