/*
 * Turns the reports of finished documents into the lines a person reads: SummaryLine for one
 * document, TotalsLine for a whole run. Both walk the layers of a report and go by the flags found
 * there, so neither looks at a file. The numbers are gathered first and the text is then put
 * together part by part, with parts that would count nothing left out. No state is kept between
 * calls, and the caller prints the result.
 */
#include "Summary.h"

#include "Text.h"

#include <array>

namespace psdkvx {

namespace {

// Only a count of exactly 1 takes the singular; 0 reads as "0 PNG files".
std::string Counted(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The count is passed in because the two callers find it differently: a check counts planned
// files, an export the written ones.
std::string UpToDate(const TDocumentReport& document, std::uint64_t pngs) {
    return document.File + ": " + Counted(pngs, "PNG file", "PNG files") + " and " + document.ProjectFile +
           " up to date";
}

} // namespace

std::string GroupedNumber(std::uint64_t number) {
    // Built front to back: GCC 12 warns wrongly (-Wrestrict) about inserting into a string.
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: in 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567.
        // Without i > 0, 123456 would start with a comma.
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
    // The order of the rows is the order in the line. A layer skipped for a reason without a row
    // would still count in the total but not in the parentheses, so a new reason needs a row and a
    // larger array size.
    std::array<TReason, 7> reasons = {
        {{TLayerExport::Hidden, "hidden", "hidden"},
         {TLayerExport::HiddenGroup, "in a hidden group", "in hidden groups"},
         {TLayerExport::HiddenBase, "clipped to a hidden layer", "clipped to hidden layers"},
         {TLayerExport::GroupMarker, "group marker", "group markers"},
         {TLayerExport::NoPixels, "without pixels", "without pixels"},
         {TLayerExport::OnlyLayerInfo, "image not read", "images not read"},
         {TLayerExport::Empty, "empty", "empty"}}};
    std::uint64_t differently = 0;
    for (const TLayerReport& layer : document.Layers) {
        // Asked before the skipped layers are left out below, so a skipped layer with a warning
        // counts as well.
        if (!layer.Warnings.empty()) ++differently;
        if (layer.Written) {
            ++pngs;
            if (layer.Changed) ++changed;
            // Sums every written PNG, not only the changed ones.
            bytes += layer.Bytes;
        }
        if (layer.Export == TLayerExport::Exported) continue;
        ++skipped;
        for (TReason& reason : reasons)
            if (reason.reason == layer.Export) ++reason.count;
    }

    std::string line;
    // A check writes nothing, so Written cannot be used to count here; the layers that have a PNG
    // planned are counted instead.
    if (document.Outcome == TDocumentOutcome::UpToDate) {
        std::uint64_t planned = 0;
        for (const TLayerReport& layer : document.Layers)
            if (layer.Png) ++planned;
        line = UpToDate(document, planned);
    } else if (changed == 0 && !document.ProjectFileChanged) {
        line = UpToDate(document, pngs);
    } else {
        line = document.File + ": wrote " + document.ProjectFile + " and " +
               Counted(pngs, "PNG file", "PNG files");
        // With no PNG written, the changed count and the byte total are left out together.
        if (pngs > 0) {
            line += ", " + std::to_string(changed) + " changed";
            line += " (" + GroupedNumber(bytes) + (bytes == 1 ? " byte)" : " bytes)");
        }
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
        // File names may hold bytes that are not UTF-8, so each passes through AsText before it
        // joins the line.
        for (std::size_t i = 0; i < document.NoLongerExported.size(); ++i)
            line += (i > 0 ? ", " : "") + AsText(document.NoLongerExported[i]);
    }
    return line;
}

} // namespace psdkvx

namespace psdkvx {

std::string TotalsLine(const std::vector<TDocumentReport>& documents) {
    struct TKind {
        const char* words;
        std::uint64_t count = 0;
    };
    // In the order they are named; every outcome not named here is a failure.
    TKind exported{"exported"}, listed{"listed"}, upToDate{"up to date"}, outOfDate{"out of date"},
        failed{"failed"}, stopped{"stopped"};
    std::uint64_t pngs = 0, changed = 0;
    for (const TDocumentReport& document : documents) {
        // Every PNG put in place counts, also those of a save that failed after them.
        for (const TLayerReport& layer : document.Layers) {
            if (!layer.Written) continue;
            ++pngs;
            if (layer.Changed) ++changed;
        }
        // There is no default label, so a compiler that checks switches over enums can point out
        // an outcome added later. Without a case, such a document would show in the number of
        // files but under no kind.
        switch (document.Outcome) {
        case TDocumentOutcome::Exported:
            ++exported.count;
            break;
        case TDocumentOutcome::Listed:
            ++listed.count;
            break;
        case TDocumentOutcome::UpToDate:
            ++upToDate.count;
            break;
        case TDocumentOutcome::OutOfDate:
            ++outOfDate.count;
            break;
        case TDocumentOutcome::Stopped:
            ++stopped.count;
            break;
        case TDocumentOutcome::Refused:
        case TDocumentOutcome::RepeatedNames:
        case TDocumentOutcome::ProjectFileExists:
        case TDocumentOutcome::Failed:
            ++failed.count;
            break;
        }
    }
    std::string line = Counted(documents.size(), "file", "files") + ":";
    bool first = true;
    for (const TKind* kind : {&exported, &listed, &upToDate, &outOfDate, &failed, &stopped}) {
        if (kind->count == 0) continue;
        line += (first ? " " : ", ") + std::to_string(kind->count) + " " + kind->words;
        first = false;
    }
    // Either condition is enough: an export without any PNG still says "0 PNG files, 0 changed",
    // and a failed save that had already placed some still reports them.
    if (exported.count > 0 || pngs > 0)
        line += "; " + Counted(pngs, "PNG file", "PNG files") + ", " + std::to_string(changed) + " changed";
    return line;
}

} // namespace psdkvx
