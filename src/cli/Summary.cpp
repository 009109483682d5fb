#include "Summary.h"

#include "Text.h"

#include <array>

namespace psdkvx {

namespace {

std::string Counted(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string GroupedNumber(std::uint64_t number) {
    // Built front to back: GCC 12 warns wrongly (-Wrestrict) about inserting into a string.
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string SummaryLine(const TDocumentReport& document) {
    std::uint64_t pngs = 0, changed = 0, bytes = 0, skipped = 0;
    // Skipped layers by reason, in the order they are named.
    struct TReason {
        TLayerExport reason;
        const char* one;
        const char* many;
        std::uint64_t count = 0;
    };
    std::array<TReason, 6> reasons = {
        {{TLayerExport::Hidden, "hidden", "hidden"},
         {TLayerExport::HiddenGroup, "in a hidden group", "in hidden groups"},
         {TLayerExport::HiddenBase, "clipped to a hidden layer", "clipped to hidden layers"},
         {TLayerExport::GroupMarker, "group marker", "group markers"},
         {TLayerExport::NoPixels, "without pixels", "without pixels"},
         {TLayerExport::OnlyLayerInfo, "image not read", "images not read"}}};
    std::uint64_t differently = 0;
    for (const TLayerReport& layer : document.Layers) {
        if (!layer.Warnings.empty()) ++differently;
        if (layer.Written) {
            ++pngs;
            if (layer.Changed) ++changed;
            bytes += layer.Bytes;
        }
        if (layer.Export == TLayerExport::Exported) continue;
        ++skipped;
        for (TReason& reason : reasons)
            if (reason.reason == layer.Export) ++reason.count;
    }

    std::string line =
        document.File + ": wrote " + document.ProjectFile + " and " + Counted(pngs, "PNG file", "PNG files");
    if (pngs > 0) {
        line += ", " + std::to_string(changed) + " changed";
        line += " (" + GroupedNumber(bytes) + (bytes == 1 ? " byte)" : " bytes)");
    }
    if (skipped > 0) {
        line += "; skipped " + Counted(skipped, "layer", "layers") + " (";
        bool first = true;
        for (const TReason& reason : reasons) {
            if (reason.count == 0) continue;
            if (!first) line += ", ";
            line += Counted(reason.count, reason.one, reason.many);
            first = false;
        }
        line += ")";
    }
    if (differently > 0)
        line += "; " + Counted(differently, "layer shows", "layers show") +
                " differently in the document (see --report)";
    if (!document.NoLongerExported.empty()) {
        line += "; no longer exported: ";
        for (std::size_t i = 0; i < document.NoLongerExported.size(); ++i)
            line += (i > 0 ? ", " : "") + AsText(document.NoLongerExported[i]);
    }
    return line;
}

} // namespace psdkvx
