// Arbitrary bytes as a PSD: reading, with and without images, then everything the
// program does with a loaded document short of touching the disk.
#include "commands/ExportPlan.h"
#include "commands/GridTexts.h"
#include "commands/LayerWarnings.h"
#include "commands/NameRules.h"
#include "commands/ProjectFile.h"
#include "image/FormatRows.h"
#include "image/PngFilter.h"
#include "image/PngWriter.h"
#include "platform/TestHooks.h"
#include "psd/ByteSource.h"
#include "psd/PSDUnit.h"
#include "toolkit/ByteSink.h"

#include <memory>
#include <stdexcept>
#include <vector>

using namespace psdkvx;

namespace {

// Encoding is the slow part; large layers add time, not coverage.
constexpr std::uint64_t kMaxEncodedPixels = 64 * 1024;

// Everything of the layers shown as in the document: their masks, groups and clip bases read,
// every small PNG's rows filtered, and the warnings. A mask that cannot be read is an EPSDError.
void ExerciseShown(TDocument& document) {
    document.FileName = "/fuzz/input.psd";
    const TExportPlan plan = PlanExport(document);
    for (const TPSDLayerRecord& record : document.Records())
        (void)LayerWarnings(document, plan, record);
    try {
        const TExportPlan shown = PlanExport(document, {.AsShown = true});
        for (const std::shared_ptr<const TPixelRows>& rows : shown.Rows) {
            if (std::uint64_t{rows->Width()} * rows->Height() > kMaxEncodedPixels) continue;
            std::vector<std::uint8_t> filtered(PngFilteredRowSize(*rows) * rows->Height());
            FilterRows(*rows, 0, rows->Height(), filtered.data());
        }
    } catch (const EPSDError&) {
    }
}

// Loads the bytes as the window does (images) and as the batch export does (rows decoded as
// they are written): both must fail alike or give the same PNG data for every layer.
void CompareOnDemand(std::span<const std::uint8_t> bytes, const TDocument* decoded) {
    auto document = std::make_unique<TDocument>();
    try {
        LoadPSD(std::make_shared<TMemorySource>(bytes), "/fuzz/input.psd", {false, TPixels::OnDemand},
                document->LayerCount, document->Layers);
    } catch (const EPSDError&) {
        if (decoded) __builtin_trap(); // loaded as images, refused on demand
        return;
    }
    if (!decoded) __builtin_trap(); // refused as images, loaded on demand
    if (document->LayerCount != decoded->LayerCount) __builtin_trap();
    for (int r = 1; r <= document->LayerCount; ++r) {
        const TPixelRows* want = decoded->Layers[r].Pixels();
        const TPixelRows* got = document->Layers[r].Pixels();
        if (!want || !got || want->Width() != got->Width() || want->Height() != got->Height() ||
            want->IsTransparent() != got->IsTransparent())
            __builtin_trap();
        const std::uint64_t pixels = std::uint64_t{want->Width()} * want->Height();
        if (pixels == 0 || pixels > kMaxEncodedPixels) continue;
        // The image holds 8-bit RGB: the rows (16-bit or grey) seen as it holds them.
        const TFormatRows shown(std::shared_ptr<const TPixelRows>(std::shared_ptr<void>(), got),
                                want->Format());
        std::vector<std::uint8_t> a(PngFilteredRowSize(*want) * want->Height());
        std::vector<std::uint8_t> b(a.size());
        FilterRows(*want, 0, want->Height(), a.data());
        FilterRows(shown, 0, shown.Height(), b.data());
        if (a != b) __builtin_trap();
    }
    ExerciseShown(*document);
}

void Exercise(std::span<const std::uint8_t> bytes, bool onlyLayerInfo) {
    auto document = std::make_unique<TDocument>();
    document->FileName = "/fuzz/input.psd";
    try {
        const TReadResult read = LoadPSD(std::make_shared<TMemorySource>(bytes), document->FileName,
                                         {onlyLayerInfo}, document->LayerCount, document->Layers);
        if (read.Header) document->Header = *read.Header;
    } catch (const EPSDError&) {
        if (!onlyLayerInfo) CompareOnDemand(bytes, nullptr);
        return;
    }
    if (!onlyLayerInfo) CompareOnDemand(bytes, document.get());
    for (TPSDLayerRecord& record : document->Records()) {
        record.Name = CleanName(record.Name);
        (void)GridRowTexts(record, document->Header);
    }
    (void)RepeatedNameLayers(*document);
    (void)ProjectFileText(*document);
    for (int r = 1; r <= document->LayerCount; ++r) {
        const TPSDLayerRecord& record = document->Layers[r];
        if (!IsExportedLayer(record)) continue;
        if (std::uint64_t{record.Width} * record.Height > kMaxEncodedPixels) continue;
        TPNGObject image = *record.Image;
        image.CompressionLevel(1);
        TMemorySink sink;
        image.SaveToStream(sink);
    }
    // The placement options' adapters over whatever the layers hold.
    for (const TExportOptions& options :
         {TExportOptions{TExtent::Trim, {1, 2}, 1}, TExportOptions{TExtent::Canvas, {3, 4}, 0}}) {
        const TExportPlan plan = PlanExport(*document, options, 1);
        (void)ProjectFileText(*document, plan);
        for (std::size_t i = 0; i < plan.Pngs.size(); ++i) {
            const TPixelRect& placed = plan.Pngs[i].Placed;
            if (std::uint64_t{placed.Width} * placed.Height > kMaxEncodedPixels) continue;
            TMemorySink sink;
            WritePng(*plan.Rows[i], 1, sink, 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    Exercise(bytes, true);
    Exercise(bytes, false);
    return 0;
}
