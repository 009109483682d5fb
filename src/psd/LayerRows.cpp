#include "LayerRows.h"

#include "ReaderErrors.h"
#include "psd/Tuning.h"

#include <algorithm>
#include <new>
#include <optional>

namespace psdkvx {

namespace {

constexpr std::size_t kAlphaPlane = 3;

// Red, green and blue fill planes 0 to 2, alpha plane 3.
std::size_t PlaneOf(std::int16_t id) {
    return id == kChannelAlpha ? kAlphaPlane : static_cast<std::size_t>(id);
}

} // namespace

TLayerRows::TLayerRows(std::shared_ptr<const TByteSource> source, std::shared_ptr<TRowScratchPool> scratch,
                       std::string errorName, int layer, std::string name, std::uint32_t width,
                       std::uint32_t height, std::vector<TChannelRows> channels, bool transparent)
    : source_(std::move(source)), scratch_(std::move(scratch)), errorName_(std::move(errorName)),
      layer_(layer), name_(std::move(name)), width_(width), height_(height), transparent_(transparent) {
    for (TChannelRows& channel : channels)
        if (IsDecodedChannel(channel.Id()))
            planes_[PlaneOf(channel.Id())] = std::make_unique<TChannelRows>(std::move(channel));
    for (std::size_t plane = 0; plane < planes_.size(); ++plane)
        if (planes_[plane] && IsZipCode(planes_[plane]->Code()))
            zipMarks_[plane] =
                std::make_unique<TZipCheckpoints>(kZipMarkSamples / std::max<std::uint32_t>(width, 1));
}

void TLayerRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    std::unique_ptr<TRowScratch> scratch;
    std::size_t plane = 0; // the plane being read when something fails
    try {
        scratch = scratch_->Take();
        Decode(first, count, sink, *scratch, plane);
    } catch (const EChannelDamaged& damage) {
        throw DamagedError(errorName_, ChannelText(layer_, planes_[plane]->Id()) + ": " + damage.what());
    } catch (const std::bad_alloc&) {
        throw TooLargeError(errorName_, layer_, name_, width_, height_);
    }
    scratch_->Give(std::move(scratch));
}

void TLayerRows::Decode(std::uint32_t first, std::uint32_t count, TRowSink& sink, TRowScratch& scratch,
                        std::size_t& plane) const {
    const std::size_t width = width_;
    const std::size_t planes = transparent_ ? 4 : 3;
    // A decoded row for each plane, then a row of zeros for planes no channel fills.
    scratch.rows.resize(5 * width);
    std::uint8_t* const zeros = scratch.rows.data() + 4 * width;
    std::fill_n(zeros, width, std::uint8_t{0});

    std::array<std::optional<TRowCursor>, 4> cursors;
    for (plane = 0; plane < planes; ++plane)
        if (planes_[plane])
            cursors[plane].emplace(
                planes_[plane]->Rows(*source_, first, count, scratch.stored[plane], zipMarks_[plane].get()));

    TRowSamples row;
    row.planar = true;
    for (std::size_t k = 0; k < planes; ++k)
        row.planes[k] = zeros;
    for (std::uint32_t n = 0; n < count; ++n) {
        for (plane = 0; plane < planes; ++plane)
            if (cursors[plane]) row.planes[plane] = cursors[plane]->Next(scratch.rows.data() + plane * width);
        sink.Row(row);
    }
    // Zip planes go on from here when the next rows are asked for.
    for (std::optional<TRowCursor>& cursor : cursors)
        if (cursor) cursor->Park();
}

} // namespace psdkvx
