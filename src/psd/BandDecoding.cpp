#include "BandDecoding.h"

#include "psd/Tuning.h"
#include "toolkit/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace psdkvx {

namespace {

struct TBand {
    std::size_t layer;
    std::uint32_t band;
};

// Buffers a worker keeps from band to band: fresh memory is slow to come by.
struct TBandScratch {
    TReadBuffer buffer;
    std::vector<std::uint8_t> row;
};

void DecodeBand(const TBandDecoding& decoding, TPSDLayerRecord& record, TLayerWork& work, std::uint32_t band,
                TBandScratch& scratch) {
    if (scratch.row.size() < record.Width) scratch.row.resize(record.Width);
    const std::uint32_t first = band * work.rowsPerBand;
    const std::uint32_t count = std::min(work.rowsPerBand, record.Height - first);
    const TChannelRows* current = nullptr; // the channel being decoded, named in errors
    try {
        if (work.onDemand) {
            // Only the alpha samples are looked at, for a 0; nothing is kept.
            current = &work.channels[static_cast<std::size_t>(work.lastAlpha)];
            TRowCursor rows = current->Rows(decoding.source, first, count, scratch.buffer);
            for (std::uint32_t n = 0; n < count && !work.bandIsTransparent[band]; ++n)
                work.bandIsTransparent[band] =
                    std::memchr(rows.Next(scratch.row.data()), 0, record.Width) != nullptr;
            return;
        }
        for (const TChannelRows& channel : work.channels) {
            current = &channel;
            channel.DecodeInto(decoding.source, first, count, *record.Image, scratch.buffer, scratch.row);
        }
    } catch (const EChannelDamaged& damage) {
        throw DamagedError(decoding.name, ChannelText(work.r, current->Id()) + ": " + damage.what());
    } catch (const std::bad_alloc&) {
        // Buffers for a band's stored bytes; the image stays, other bands use it.
        throw TooLargeError(decoding.name, work.r, record.Name, record.Width, record.Height);
    }
    const TPNGObject& image = *record.Image;
    if (!image.IsTransparent()) return;
    for (std::uint32_t y = first; y < first + count && !work.bandIsTransparent[band]; ++y)
        work.bandIsTransparent[band] = std::memchr(image.AlphaRow(y), 0, record.Width) != nullptr;
}

// Alpha stays only where it makes some pixel fully transparent.
void DecideAlpha(const TBandDecoding& decoding, TPSDLayerRecord& record, TLayerWork& work) {
    const auto& found = work.bandIsTransparent;
    const bool transparent = work.zeroAlpha || std::find(found.begin(), found.end(), 1) != found.end();
    if (work.onDemand) {
        record.Rows = std::make_shared<TLayerRows>(decoding.shared, decoding.scratchPool, decoding.name,
                                                   work.r, record.Name, record.Width, record.Height,
                                                   std::move(work.channels), transparent);
    } else if (record.Width != 0 && record.Image->IsTransparent() && !transparent) {
        record.Image->DropAlphaPlane();
    }
}

} // namespace

void DecodeBands(const TBandDecoding& decoding, std::vector<TPSDLayerRecord>& records,
                 std::vector<TLayerWork>& work, const TReadWatch& watch) {
    // Small layers lie next to each other in memory and share its huge pages; a job takes
    // consecutive bands up to a band's worth of pixels, so that two workers seldom meet on
    // the same page while it is first touched (the second would wait for the first).
    std::vector<TBand> bands;
    std::vector<std::size_t> jobStarts;
    std::uint64_t jobPixels = kBandPixels;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const std::uint64_t bandPixels = std::uint64_t{records[i].Width} * work[i].rowsPerBand;
        for (std::uint32_t b = 0; b < work[i].bands; ++b) {
            if (jobPixels >= kBandPixels) {
                jobStarts.push_back(bands.size());
                jobPixels = 0;
            }
            bands.push_back({i, b});
            jobPixels += bandPixels;
        }
    }
    jobStarts.push_back(bands.size());
    // Jobs are taken in file order, so a failure reported is that of the first one.
    const std::size_t jobs = jobStarts.size() - 1;
    std::vector<TBandScratch> scratch(WorkerCount(jobs, decoding.threads));

    // A layer is decoded once its last band is; layers without bands are from the start.
    std::vector<std::atomic<std::uint32_t>> bandsLeft(work.size());
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        bandsLeft[i].store(work[i].bands);
        if (work[i].bands == 0) ++decoded;
    }
    std::mutex progressLock;
    const auto layerDone = [&] {
        const std::lock_guard<std::mutex> hold(progressLock);
        ++decoded;
        if (watch.LayersDecoded) watch.LayersDecoded(decoded, work.size());
    };
    if (watch.LayersDecoded) watch.LayersDecoded(decoded, work.size());

    const bool finished =
        RunInOrderUntil(jobs, decoding.threads, watch.StopRequested, [&](std::size_t j, unsigned worker) {
            for (std::size_t k = jobStarts[j]; k < jobStarts[j + 1]; ++k) {
                const std::size_t layer = bands[k].layer;
                DecodeBand(decoding, records[layer], work[layer], bands[k].band, scratch[worker]);
                if (bandsLeft[layer].fetch_sub(1) == 1) layerDone();
            }
        });
    if (!finished) throw EReadStopped();

    for (std::size_t i = 0; i < work.size(); ++i)
        DecideAlpha(decoding, records[i], work[i]);
}

} // namespace psdkvx
