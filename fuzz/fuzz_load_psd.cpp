// Arbitrary bytes as a PSD: reading, with and without images, then everything the
// program does with a loaded document short of touching the disk.
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "platform/ByteSink.h"
#include "psd/PSDUnit.h"

#include <memory>
#include <stdexcept>

using namespace psdkvx;

namespace {

// Encoding is the slow part; large layers add time, not coverage.
constexpr std::uint64_t kMaxEncodedPixels = 64 * 1024;

void Exercise(std::span<const std::uint8_t> bytes, bool onlyLayerInfo) {
    auto document = std::make_unique<TDocument>();
    document->FileName = "/fuzz/input.psd";
    try {
        LoadPSDFromMemory(bytes, document->FileName, document->LayerCount, document->Layers, onlyLayerInfo);
    } catch (const EPSDError&) {
        return;
    }
    for (int r = 1; r <= document->LayerCount; ++r) {
        TPSDLayerRecord& record = document->Layers[r];
        record.Name = CleanName(record.Name);
        (void)GridRowTexts(record);
    }
    (void)FindDuplicateNames(document->Layers, document->LayerCount,
                             [](const std::string& a, const std::string& b) { return a == b; });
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    Exercise(bytes, true);
    Exercise(bytes, false);
    return 0;
}
