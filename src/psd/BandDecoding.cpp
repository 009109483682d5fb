#include "BandDecoding.h"

#include "MaskRows.h"
#include "image/AlphaDecision.h"
#include "psd/Tuning.h"
#include "toolkit/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace psdkvx {

namespace {

struct TBand {
    std::size_t layer;
    std::uint32_t band;
};

// Takes a band's rows: into the layer's image when it has one, and looking for a pixel whose
// alpha is 0 until one is found (and, where soft is given, for one whose alpha is below 255).
class TBandRows final : public TRowSink {
  public:
    TBandRows(TPNGObject* image, std::uint32_t first, const TSampleFormat& format, std::uint32_t width,
              std::uint8_t& transparent, std::uint8_t* soft)
        : image_(image), y_(first), format_(format), width_(width), transparent_(transparent), soft_(soft) {}
    void Row(const TRowSamples& row) override {
        if (image_) image_->StoreRow(y_++, row, format_);
        if (!transparent_) transparent_ = HasTransparentPixel(row, format_, width_) ? 1 : 0;
        if (soft_ && !*soft_) *soft_ = HasPixelBelowOpaque(row, format_, width_) ? 1 : 0;
    }

  private:
    TPNGObject* image_;
    std::uint32_t y_;
    TSampleFormat format_;
    std::uint32_t width_;
    std::uint8_t& transparent_;
    std::uint8_t* soft_;
};

void DecodeBand(TPSDLayerRecord& record, TLayerWork& work, std::uint32_t band) {
    const std::uint32_t first = band * work.rowsPerBand;
    const std::uint32_t count = std::min(work.rowsPerBand, record.Height - first);
    TBandRows rows(record.Image.get(), first, work.rows->Format(), record.Width, work.bandIsTransparent[band],
                   work.bandIsSoft.empty() ? nullptr : &work.bandIsSoft[band]);
    if (work.onDemand)
        work.rows->ReadAlphaRows(first, count, rows); // nothing kept: only alpha is looked at
    else
        work.rows->ReadRows(first, count, rows);
}

// The rows of a layer's mask channels, each of its own rectangle (rows decoded on demand only).
void BuildMaskRows(const TBandDecoding& decoding, TPSDLayerRecord& record, TLayerWork& work) {
    for (TPreparedMask& mask : work.masks) {
        std::shared_ptr<const TPixelRows> rows;
        if (!mask.unreadable.empty())
            rows = TMaskRows::Unreadable(decoding.name, mask.width, mask.height, std::move(mask.unreadable));
        else if (mask.rows)
            rows = std::make_shared<TMaskRows>(decoding.source, decoding.name, work.r, mask.id, mask.width,
                                               mask.height, std::move(*mask.rows));
        else
            rows = TMaskRows::Filled(mask.width, mask.height, mask.fill);
        (mask.id == kChannelRealUserMask ? record.Sources.RealUserMask : record.Sources.UserMask) =
            std::move(rows);
    }
    work.masks.clear();
}

// The layer's rows, from its channels as the document's colour mode maps them; those of a
// layer decoded at once are read front to back once, into its image.
void BuildRows(const TBandDecoding& decoding, const std::shared_ptr<TRowScratchPool>& scratch,
               TPSDLayerRecord& record, TLayerWork& work) {
    BuildMaskRows(decoding, record, work);
    if (record.Width == 0 || record.Height == 0) return;
    work.rows = std::make_shared<TLayerRows>(decoding.source, scratch, decoding.name, work.r, record.Name,
                                             record.Width, record.Height, decoding.planes,
                                             std::move(work.channels), work.HasAlpha(),
                                             work.onDemand ? TRowReading::Anywhere : TRowReading::Once);
    if (work.onDemand) {
        record.Sources.Stored = StoredRows(work.rows, false);
        record.Sources.StoredAlpha = StoredRows(work.rows, true);
    }
}

// Alpha stays only where it makes some pixel fully transparent.
void DecideAlpha(TPSDLayerRecord& record, TLayerWork& work) {
    const auto& found = work.bandIsTransparent;
    const bool transparent = work.zeroAlpha || std::find(found.begin(), found.end(), 1) != found.end();
    if (work.rows && !transparent) work.rows->DropAlpha();
    if (work.onDemand) {
        // What showing the layer as in its document asks: whether its stored alpha is soft anywhere.
        const auto& soft = work.bandIsSoft;
        record.Sources.AlphaBelowOpaque = transparent || std::find(soft.begin(), soft.end(), 1) != soft.end();
        record.Rows = std::move(work.rows);
        return;
    }
    work.rows.reset(); // the image holds the pixels now
    if (record.Width != 0 && record.Image->IsTransparent() && !transparent) record.Image->DropAlphaPlane();
}

} // namespace

void DecodeBands(const TBandDecoding& decoding, std::vector<TPSDLayerRecord>& records,
                 std::vector<TLayerWork>& work, const TReadWatch& watch) {
    const auto scratch = std::make_shared<TRowScratchPool>();
    for (std::size_t i = 0; i < work.size(); ++i)
        BuildRows(decoding, scratch, records[i], work[i]);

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
        RunInOrderUntil(jobs, decoding.threads, watch.StopRequested, [&](std::size_t j, unsigned) {
            for (std::size_t k = jobStarts[j]; k < jobStarts[j + 1]; ++k) {
                const std::size_t layer = bands[k].layer;
                DecodeBand(records[layer], work[layer], bands[k].band);
                if (bandsLeft[layer].fetch_sub(1) == 1) layerDone();
            }
        });
    if (!finished) throw EReadStopped();

    for (std::size_t i = 0; i < work.size(); ++i)
        DecideAlpha(records[i], work[i]);
}

} // namespace psdkvx
