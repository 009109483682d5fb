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
      alphaPlane_(planes.AlphaPlane()) {
    for (TChannelRows& channel : channels)
        if (const std::optional<std::size_t> plane = planes.PlaneOf(channel.Id()))
            planes_[*plane] = std::make_unique<TChannelRows>(std::move(channel));
    if (reading == TRowReading::Once) return;
    for (std::size_t plane = 0; plane < planes_.size(); ++plane)
        if (planes_[plane] && IsZipCode(planes_[plane]->Code()))
            zipMarks_[plane] = std::make_unique<TZipCheckpoints>(static_cast<std::uint32_t>(
                kZipMarkSamples / std::max<std::size_t>(planes_[plane]->RowBytes(), 1)));
}

void TLayerRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, false);
}

void TLayerRows::ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, true);
}

void TLayerRows::Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const {
    std::unique_ptr<TRowScratch> scratch;
    std::size_t plane = 0; // the plane being read when something fails
    try {
        scratch = scratch_->Take();
        Decode(first, count, sink, *scratch, plane, alphaOnly);
    } catch (const EChannelDamaged& damage) {
        throw DamagedError(errorName_, ChannelText(layer_, planes_[plane]->Id()) + ": " + damage.what());
    } catch (const std::bad_alloc&) {
        throw TooLargeError(errorName_, layer_, name_, width_, height_);
    }
    scratch_->Give(std::move(scratch));
}

void TLayerRows::Decode(std::uint32_t first, std::uint32_t count, TRowSink& sink, TRowScratch& scratch,
                        std::size_t& plane, bool alphaOnly) const {
    const std::size_t sampleBytes = format_.BytesPerSample();
    const std::size_t rowBytes = std::size_t{width_} * sampleBytes;
    const std::size_t planes = format_.Channels();
    // A decoded row for each plane, then a row of zeros for planes no channel fills.
    scratch.rows.resize((kMaxRowChannels + 1) * rowBytes);
    std::uint8_t* const zeros = scratch.rows.data() + kMaxRowChannels * rowBytes;
    std::fill_n(zeros, rowBytes, std::uint8_t{0});

    std::array<std::optional<TRowCursor>, kMaxRowChannels> cursors;
    for (plane = 0; plane < planes; ++plane) {
        if (!planes_[plane] || (alphaOnly && plane != alphaPlane_)) continue;
        TZipCheckpoints* marks = alphaOnly ? nullptr : zipMarks_[plane].get();
        cursors[plane].emplace(planes_[plane]->Rows(*source_, first, count, scratch.stored[plane], marks));
    }

    TRowSamples row;
    for (std::size_t k = 0; k < planes; ++k)
        row.channels[k] = {zeros, sampleBytes};
    for (std::uint32_t n = 0; n < count; ++n) {
        for (plane = 0; plane < planes; ++plane)
            if (cursors[plane])
                row.channels[plane].samples = cursors[plane]->Next(scratch.rows.data() + plane * rowBytes);
        sink.Row(row);
    }
    // Zip planes go on from here when the next rows are asked for.
    for (std::optional<TRowCursor>& cursor : cursors)
        if (cursor) cursor->Park();
}

} // namespace psdkvx
