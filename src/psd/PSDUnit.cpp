#include "PSDUnit.h"

#include "BandDecoding.h"
#include "ByteSource.h"
#include "LayerPreparation.h"
#include "RecordWalk.h"

#include <vector>

namespace psdkvx {

namespace {

// The whole read: records, then (unless only they are wanted) each layer prepared in the
// order of the file and the bands of all of them decoded. Loaded, or refused and why.
TReadResult ReadDocument(const TByteSource& source, std::shared_ptr<const TByteSource> shared,
                         TReadPlace& place, const TReadOptions& options,
                         std::vector<TPSDLayerRecord>& records) {
    TSourceReader reader(source);
    try {
        TReadResult walk = ReadLayerRecords(reader, place, records);
        if (walk.Outcome == TReadOutcome::Refused || options.OnlyLayerInfo || records.empty()) return walk;
        // The channel data follows; the disk can start on it while the walk goes on.
        source.WillRead(reader.position());

        const TChannelPlanes planes(*walk.Header);
        const bool onDemand = shared != nullptr;
        TLayerPreparation preparation(source, reader, place, planes, onDemand, options.ChecksumChannelData);
        std::vector<TLayerWork> work(records.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            work[i] = preparation.Prepare(static_cast<int>(i) + 1, records[i]);
        // Layers decoded at once read the source only during this call: their rows need not keep it.
        if (!onDemand) shared = std::shared_ptr<const TByteSource>(std::shared_ptr<void>(), &source);
        DecodeBands({std::move(shared), planes, place.file, options.Threads}, records, work,
                    options.Progress);
        return walk;
    } catch (const TReadPastEnd&) {
        place.Damaged(place.context);
    }
}

} // namespace

TReadResult LoadPSD(std::shared_ptr<const TByteSource> Source, const std::string& FileName,
                    const TReadOptions& Options, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers) {
    const TByteSource& source = *Source;
    std::shared_ptr<const TByteSource> shared = Options.Pixels == TPixels::OnDemand ? Source : nullptr;
    TReadPlace place{FileName, {}};
    // Read into a table of our own, handed over only when all went well.
    std::vector<TPSDLayerRecord> records;
    TReadResult read = ReadDocument(source, std::move(shared), place, Options, records);
    if (read.Outcome == TReadOutcome::Refused) return read;
    for (std::size_t i = 0; i < records.size(); ++i)
        Layers[static_cast<int>(i) + 1] = std::move(records[i]);
    LayerCount = static_cast<std::uint16_t>(records.size());
    return read;
}

} // namespace psdkvx
