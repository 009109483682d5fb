#include "BandDecoding.h"

#include "MaskRows.h"
#include "image/AlphaDecision.h"
#include "image/FormatRows.h"
#include "psd/Tuning.h"
#include "toolkit/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace psdkvx {

namespace {

// 16-bit rows as the 8-bit ones they are shown as (the colour model and the alpha kept).
std::shared_ptr<const TPixelRows> InEightBits(std::shared_ptr<const TPixelRows> rows) {
    TSampleFormat format = rows->Format();
    if (format.BitsPerSample == 8) return rows;
    format.BitsPerSample = 8;
    return std::make_shared<TFormatRows>(std::move(rows), format);
}

struct TBand {
    std::size_t layer;
    std::uint32_t band;
};

// Takes a band's rows as they are shown, 8-bit RGB: into the layer's image when it has one,
// and looking for a pixel whose alpha is 0 until one is found (and, where soft is given, for one
// whose alpha is below 255).
class TShownRows final : public TRowSink {
  public:
    TShownRows(TPNGObject* image, std::uint32_t first, const TSampleFormat& format, std::uint32_t width,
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

// Takes a band's rows as stored: 16-bit samples become 8-bit ones before anything else looks at
// them (the alpha decision, the image), and greyscale is shown as grey RGB; the alpha decision
// at the stored 16 bits is made beside it, for PNGs written at that depth.
class TBandRows final : public TRowSink {
  public:
    TBandRows(TPNGObject* image, std::uint32_t first, const TSampleFormat& format, std::uint32_t width,
              std::uint8_t& transparent, std::uint8_t& storedTransparent, std::uint8_t* soft)
        : format_(format), width_(width), shown_(image, first, ShownFormat(format), width, transparent, soft),
          conversion_(shown_, format, ShownFormat(format), width), storedTransparent_(storedTransparent) {}
    void Row(const TRowSamples& row) override {
        if (format_ == ShownFormat(format_)) {
            shown_.Row(row);
            return;
        }
        if (format_.BitsPerSample != 8 && !storedTransparent_)
            storedTransparent_ = HasTransparentPixel(row, format_, width_) ? 1 : 0;
        conversion_.Row(row);
    }

  private:
    static TSampleFormat ShownFormat(const TSampleFormat& format) { return format.Alpha ? kRgba8 : kRgb8; }

    TSampleFormat format_;
    std::uint32_t width_;
    TShownRows shown_;
    TFormatConversion conversion_;
    std::uint8_t& storedTransparent_;
};

void DecodeBand(TPSDLayerRecord& record, TLayerWork& work, std::uint32_t band) {
    const std::uint32_t first = band * work.rowsPerBand;
    const std::uint32_t count = std::min(work.rowsPerBand, record.Height - first);
    TBandRows rows(record.Image.get(), first, work.rows->Format(), record.Width, work.bandIsTransparent[band],
                   work.bandIsTransparentStored[band],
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
// layer decoded at once are read front to back once, into its image. Decoded on demand, the
// rows as stored are also kept for showing the layer as in its document, 8-bit as it is shown.
void BuildRows(const TBandDecoding& decoding, const std::shared_ptr<TRowScratchPool>& scratch,
               TPSDLayerRecord& record, TLayerWork& work) {
    BuildMaskRows(decoding, record, work);
    if (record.Width == 0 || record.Height == 0) return;
    work.rows = std::make_shared<TLayerRows>(decoding.source, scratch, decoding.name, work.r, record.Name,
                                             record.Width, record.Height, decoding.planes,
                                             std::move(work.channels), work.HasAlpha(),
                                             work.onDemand ? TRowReading::Anywhere : TRowReading::Once);
    if (work.onDemand) {
        record.Sources.Stored = InEightBits(StoredRows(work.rows, false));
        record.Sources.StoredAlpha = InEightBits(StoredRows(work.rows, true));
    }
}

// Alpha stays only where it makes some pixel fully transparent, at 8 bits; a PNG written at the
// stored 16 bits has its own decision.
void DecideAlpha(TPSDLayerRecord& record, TLayerWork& work) {
    const auto found = [&](const std::vector<std::uint8_t>& bands) {
        return work.zeroAlpha || std::find(bands.begin(), bands.end(), 1) != bands.end();
    };
    const bool transparent = found(work.bandIsTransparent);
    const bool sixteenBits = work.rows && work.rows->Format().BitsPerSample != 8;
    record.StoredDepthAlpha = sixteenBits ? found(work.bandIsTransparentStored) : transparent;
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
                 std::vector<TLayerWork>& work, const TReadProgress& progress) {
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
        if (progress.LayersDecoded) progress.LayersDecoded(decoded, work.size());
    };
    if (progress.LayersDecoded) progress.LayersDecoded(decoded, work.size());

    const bool finished =
        RunInOrderUntil(jobs, decoding.threads, progress.StopRequested, [&](std::size_t j, unsigned) {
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
