/*
 * Turns a layer's stored channels into rows on request, handing a sink one row at a time with a
 * pointer for each plane. The constructor files the channels under the planes they fill. The three
 * public reads differ only in the TReading they build; all pass through Read, which borrows
 * scratch buffers and translates errors, to Decode, which moves one cursor per plane forward in
 * step. The scratch pool and the zip marks outlive a call, although the reads are const.
 * StoredRows wraps the same object to show the format from before the alpha decision.
 */
#include "LayerRows.h"

#include "ReaderErrors.h"
#include "psd/Tuning.h"

#include <algorithm>
#include <new>
#include <optional>

namespace psdkvx {

TLayerRows::TLayerRows(std::shared_ptr<const TByteSource> source, std::shared_ptr<TRowScratchPool> scratch,
                       std::string errorName, int layer, std::string name, std::uint32_t width,
                       std::uint32_t height, const TChannelPlanes& planes, std::vector<TChannelRows> channels,
                       bool alpha, TRowReading reading)
    : source_(std::move(source)), scratch_(std::move(scratch)), errorName_(std::move(errorName)),
      layer_(layer), name_(std::move(name)), width_(width), height_(height), format_(planes.Format(alpha)),
      stored_(format_), alphaPlane_(planes.AlphaPlane()) {
    // A channel that PlaneOf gives no plane is dropped here, so its data is not decoded by this
    // object.
    for (TChannelRows& channel : channels)
        if (const std::optional<std::size_t> plane = planes.PlaneOf(channel.Id()))
            planes_[*plane] = std::make_unique<TChannelRows>(std::move(channel));
    if (reading == TRowReading::Once) return;
    // The number handed over shrinks as rows get longer: twice the bytes in a row gives half the
    // number. Rows of width 0 have no bytes, hence a divisor of at least 1.
    for (std::size_t plane = 0; plane < planes_.size(); ++plane)
        if (planes_[plane] && IsZipCode(planes_[plane]->Code()))
            zipMarks_[plane] = std::make_unique<TZipCheckpoints>(static_cast<std::uint32_t>(
                kZipMarkSamples / std::max<std::size_t>(planes_[plane]->RowBytes(), 1)));
}

// Only planes of the current format_ are looked at, so the answer can change after DropAlpha.
bool TLayerRows::ReadsFrontToBack() const {
    for (std::size_t plane = 0; plane < format_.Channels(); ++plane)
        if (planes_[plane] && IsZipCode(planes_[plane]->Code())) return true;
    return false;
}

void TLayerRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, {format_, false, true});
}

void TLayerRows::ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, {format_, true, false});
}

void TLayerRows::ReadStoredRows(std::uint32_t first, std::uint32_t count, TRowSink& sink,
                                bool alphaOnly) const {
    // Read again and again from anywhere, as clip bases and masks are: zip alpha goes on from
    // the marks too.
    Read(first, count, sink, {stored_, alphaOnly, true});
}

void TLayerRows::Read(std::uint32_t first, std::uint32_t count, TRowSink& sink,
                      const TReading& reading) const {
    std::unique_ptr<TRowScratch> scratch;
    std::size_t plane = 0; // the plane being read when something fails
    try {
        // Taken inside the try so that a failed allocation here is reported like one during
        // decoding.
        scratch = scratch_->Take();
        Decode(first, count, sink, *scratch, plane, reading);
    } catch (const EChannelDamaged& damage) {
        // Decode moves plane through its reference, so it still names the plane whose cursor
        // threw, and with it the channel for the message.
        throw DamagedError(errorName_, ChannelText(layer_, planes_[plane]->Id()) + ": " + damage.what());
    } catch (const std::bad_alloc&) {
        throw TooLargeError(errorName_, layer_, name_, width_, height_);
    }
    // Reached only on success: after an exception the unique_ptr frees the buffers and the pool
    // gets nothing back.
    scratch_->Give(std::move(scratch));
}

void TLayerRows::Decode(std::uint32_t first, std::uint32_t count, TRowSink& sink, TRowScratch& scratch,
                        std::size_t& plane, const TReading& reading) const {
    const std::size_t sampleBytes = reading.format.BytesPerSample();
    const std::size_t rowBytes = std::size_t{width_} * sampleBytes;
    const std::size_t planes = reading.format.Channels();
    const bool alphaOnly = reading.alphaOnly;
    // A decoded row for each plane, then a row of zeros for planes no channel fills.
    scratch.rows.resize((kMaxRowChannels + 1) * rowBytes);
    // Taken after the resize, which may move the buffer. With 100 pixels at 2 bytes a sample, a
    // row is 200 bytes, plane 2 decodes at offset 400 and the zeros start at kMaxRowChannels *
    // 200.
    std::uint8_t* const zeros = scratch.rows.data() + kMaxRowChannels * rowBytes;
    // Pooled scratch may still hold another layer's samples, and resize clears only bytes it adds.
    std::fill_n(zeros, rowBytes, std::uint8_t{0});

    std::array<std::optional<TRowCursor>, kMaxRowChannels> cursors;
    for (plane = 0; plane < planes; ++plane) {
        // A plane skipped here has no cursor and shows zeros.
        if (!planes_[plane] || (alphaOnly && plane != alphaPlane_)) continue;
        TZipCheckpoints* marks = reading.marks ? zipMarks_[plane].get() : nullptr;
        // Each plane needs a stored buffer of its own because all cursors are open at once.
        cursors[plane].emplace(planes_[plane]->Rows(*source_, first, count, scratch.stored[plane], marks));
    }

    TRowSamples row;
    // Every plane starts on the zero row; those with a cursor get a new pointer for each row
    // below.
    for (std::size_t k = 0; k < planes; ++k)
        row.channels[k] = {zeros, sampleBytes};
    for (std::uint32_t n = 0; n < count; ++n) {
        // The pointer Next returns is the one handed on, whether or not it is the buffer passed
        // in. The next row reuses these buffers, so a sink must use or copy the samples before Row
        // returns.
        for (plane = 0; plane < planes; ++plane)
            if (cursors[plane])
                row.channels[plane].samples = cursors[plane]->Next(scratch.rows.data() + plane * rowBytes);
        sink.Row(row);
    }
    // Zip planes go on from here when the next rows are asked for.
    for (std::optional<TRowCursor>& cursor : cursors)
        if (cursor) cursor->Park();
}

namespace {

// Shares ownership of the layer's rows, so they live as long as this view. Its format stays that
// of StoredFormat even if the alpha was dropped.
class TStoredRows final : public TPixelRows {
  public:
    TStoredRows(std::shared_ptr<const TLayerRows> rows, bool alphaOnly)
        : rows_(std::move(rows)), alphaOnly_(alphaOnly) {}
    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override { return rows_->StoredFormat(); }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        rows_->ReadStoredRows(first, count, sink, alphaOnly_);
    }
    bool SourceChanged() const override { return rows_->SourceChanged(); }

  private:
    std::shared_ptr<const TLayerRows> rows_;
    bool alphaOnly_;
};

} // namespace

std::shared_ptr<const TPixelRows> StoredRows(std::shared_ptr<const TLayerRows> rows, bool alphaOnly) {
    return std::make_shared<TStoredRows>(std::move(rows), alphaOnly);
}

} // namespace psdkvx
