/*
 * Decides which PNGs of a repeated export can stay as they are. After a save, Remember stores a
 * text key, the path and the file's stamp for the PNGs written; at the next export KnownInPlace
 * builds the key again and looks for an entry where all three agree. Both take the key from
 * LayerKey, so whatever affects a PNG's bytes has to be in it, or a changed layer would pass as
 * unchanged.
 */
#include "ExportMemory.h"

#include <algorithm>

namespace psdkvx {

namespace {

// What a record's masks and fill opacity are, which a layer shown as in its document follows.
std::string AppearanceKey(const TPSDLayerRecord& record) {
    const TLayerMasks& masks = record.Appearance.Masks;
    std::string key;
    for (const std::optional<TMaskRecord>& mask : {masks.First, masks.Real}) {
        // An absent mask still leaves its mark, so a record with only the first mask cannot get
        // the key of one with only the second.
        if (!mask) {
            key += "-,";
            continue;
        }
        for (std::int64_t number :
             {std::int64_t{mask->Top}, std::int64_t{mask->Left}, std::int64_t{mask->Bottom},
              std::int64_t{mask->Right}, std::int64_t{mask->DefaultColour}, std::int64_t{mask->Flags}})
            key += std::to_string(number) + ',';
    }
    // An absent density counts as 255, so it gives the same key as a stored 255.
    key += std::to_string(masks.UserDensity.value_or(255)) + ',' +
           std::to_string(masks.VectorDensity.value_or(255)) + ',' +
           std::to_string(record.Appearance.FillOpacity) + ',';
    return key;
}

// What a record's stored channel data is.
std::string ChannelsKey(const TPSDLayerRecord& record) {
    std::string key;
    for (std::int64_t number :
         {std::int64_t{record.ChannelCount}, static_cast<std::int64_t>(record.ChannelDataSum.bytes),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.low),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.high)})
        key += std::to_string(number) + ',';
    return key;
}

// What a PNG holds, beyond the rows: everything of the layer and the export's options that its
// name or bytes follow, and of the other records it is made from (a clip base, groups whose
// masks apply).
std::string LayerKey(const TPlannedPng& png, const TPSDLayerRecord& record, const TDocument& document,
                     const TExportOptions& options) {
    std::string key = record.Name;
    // The zero byte ends the name, which would otherwise run into the extent's text.
    key += '\0';
    key += std::string(ExtentName(options.Extent)) + ',' + ScaleText(options.Scale) + ',' +
           std::to_string(options.Padding) + ',' + std::to_string(options.PngDepth) + ',' +
           (options.AsShown ? "shown," : "stored,");
    for (std::int64_t number :
         {png.Placed.Left, png.Placed.Top, std::int64_t{png.Placed.Width}, std::int64_t{png.Placed.Height},
          std::int64_t{record.ChannelCount}, static_cast<std::int64_t>(record.ChannelDataSum.bytes),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.low),
          static_cast<std::int64_t>(record.ChannelDataSum.hash.high)})
        key += std::to_string(number) + ',';
    // Stops at the smaller of the channel count and the array's size, so a larger count does not
    // read past the end.
    for (std::uint16_t k = 0; k < record.ChannelCount && k < record.ChannelInfo.size(); ++k)
        key += std::to_string(record.ChannelInfo[k].ID) + ':' + std::to_string(record.ChannelInfo[k].Length) +
               ',';
    key += AppearanceKey(record);
    // A layer can be unchanged while its PNG is not: moving a record it is made from changes that
    // record's Left or Top here, and so the key.
    for (int other : png.From) {
        const TPSDLayerRecord& from = document.Layers[other];
        key += '\0' + std::to_string(other) + ':' + std::to_string(from.Left) + ',' +
               std::to_string(from.Top) + ',' + std::to_string(from.Width) + ',' +
               std::to_string(from.Height) + ',' + ChannelsKey(from) + AppearanceKey(from);
    }
    return key;
}

} // namespace

std::optional<std::uint64_t> TExportMemory::KnownInPlace(const TPlannedPng& png,
                                                         const TPSDLayerRecord& record,
                                                         const TDocument& document,
                                                         const TExportOptions& options) const {
    if (!png.Path) return std::nullopt;
    const std::string key = LayerKey(png, record, document, options);
    for (const TPlaced& placed : placed_) {
        if (placed.path != *png.Path || placed.layer != key) continue;
        const auto now = FileStampOf(*png.Path);
        // The stamp is read anew, so a file removed or altered since the last export does not
        // count as in place.
        if (now && *now == placed.stamp) return now->size;
    }
    return std::nullopt;
}

std::vector<std::string> TExportMemory::Remember(const TDocument& document, const TSaveResult& saved,
                                                 const TExportOptions& options) {
    // Leaves the project file flag false too, so such a memory never lets an export replace that
    // file unasked.
    if (!remembers_) return {};
    std::vector<TPlaced> placed;
    for (const TPngWritten& png : saved.Written) {
        // A file whose stamp cannot be had is left out, and the next export finds no entry for it.
        if (const auto stamp = FileStampOf(*png.Png.Path))
            placed.push_back({LayerKey(png.Png, document.Layers[png.Png.Layer], document, options),
                              *png.Png.Path, *stamp});
    }
    std::vector<std::string> gone;
    for (const TPlaced& before : placed_) {
        // Compared with what was written, not with the new entries, so a PNG merely lacking a
        // stamp is not called gone. After a.png and b.png, an export of a.png alone returns b.png.
        const bool still = std::any_of(saved.Written.begin(), saved.Written.end(),
                                       [&](const TPngWritten& png) { return png.Png.Path == before.path; });
        if (!still) gone.push_back(ExtractFileName(before.path));
    }
    // Has to follow the loop above, which still reads the old entries.
    placed_ = std::move(placed);
    // Forget clears only the entries, so this stays true after a later failure.
    projectFileOurs_ = true;
    return gone;
}

} // namespace psdkvx
