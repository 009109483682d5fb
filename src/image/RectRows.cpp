#include "RectRows.h"

#include <algorithm>
#include <vector>

namespace psdkvx {

namespace {

// The part [first, last) that [a0, a1) and [b0, b1) share; empty when they do not meet.
struct TSpan {
    std::int64_t first, last;
    bool Empty() const { return last <= first; }
};

TSpan Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return {std::max(a0, b0), std::min(a1, b1)};
}

// Source rows cut to the columns the rectangle shares with them: in place where the rectangle
// lies inside the source, else copied into planes of the rectangle's width that are zero
// (transparent) beside the source.
class TCutRows final : public TRowSink {
  public:
    TCutRows(TRowSink& sink, const TSampleFormat& from, const TSampleFormat& to, std::size_t skip,
             std::size_t at, std::size_t span, std::uint8_t* planes, std::size_t planeBytes, bool padded)
        : sink_(sink), from_(from), to_(to), skip_(skip), at_(at), span_(span), planes_(planes),
          planeBytes_(planeBytes), padded_(padded) {}

    void Row(const TRowSamples& row) override {
        TRowSamples out;
        const unsigned channels = to_.Channels();
        if (!padded_) {
            for (unsigned k = 0; k < channels; ++k)
                out.channels[k] = {row.channels[k].samples + skip_ * row.channels[k].step,
                                   row.channels[k].step};
            sink_.Row(out);
            return;
        }
        const std::size_t bytes = to_.BytesPerSample();
        for (unsigned k = 0; k < channels; ++k) {
            std::uint8_t* plane = planes_ + k * planeBytes_;
            if (k < from_.Channels()) {
                const TRowSamples::TChannel channel = row.channels[k];
                const std::uint8_t* p = channel.samples + skip_ * channel.step;
                if (channel.step == bytes) {
                    std::copy_n(p, span_ * bytes, plane + at_ * bytes);
                } else {
                    for (std::size_t x = 0; x < span_; ++x)
                        std::copy_n(p + x * channel.step, bytes, plane + (at_ + x) * bytes);
                }
            } else {
                // The alpha the rectangle adds: the source's own pixels are opaque.
                std::fill_n(plane + at_ * bytes, span_ * bytes, std::uint8_t{0xFF});
            }
            out.channels[k] = {plane, bytes};
        }
        sink_.Row(out);
    }

  private:
    TRowSink& sink_;
    TSampleFormat from_, to_;
    std::size_t skip_;     // source columns before the shared ones
    std::size_t at_;       // rectangle columns before the shared ones
    std::size_t span_;     // columns shared
    std::uint8_t* planes_; // padded: a plane of the rectangle's width for each channel
    std::size_t planeBytes_;
    bool padded_;
};

} // namespace

TRectRows::TRectRows(std::shared_ptr<const TPixelRows> rows, TPixelRect source, TPixelRect rect)
    : rows_(std::move(rows)), source_(source), rect_(rect), format_(rows_->Format()) {
    padded_ = rect.Left < source.Left || rect.Top < source.Top ||
              rect.Left + rect.Width > source.Left + source.Width ||
              rect.Top + rect.Height > source.Top + source.Height;
    if (padded_) format_.Alpha = true;
}

void TRectRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, false);
}

void TRectRows::ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    Read(first, count, sink, true);
}

void TRectRows::Read(std::uint32_t first, std::uint32_t count, TRowSink& sink, bool alphaOnly) const {
    const std::size_t bytes = format_.BytesPerSample();
    const std::size_t planeBytes = std::size_t{rect_.Width} * bytes;
    const TSpan columns =
        Overlap(rect_.Left, rect_.Left + rect_.Width, source_.Left, source_.Left + source_.Width);
    const std::int64_t top = rect_.Top + first;
    const TSpan rows = Overlap(top, top + count, source_.Top, source_.Top + source_.Height);

    // A plane for each channel of a padded row, then a row of zeros for the rows beside the source.
    const unsigned channels = format_.Channels();
    const std::size_t paddedPlanes = padded_ ? channels : 0;
    std::vector<std::uint8_t> planes((paddedPlanes + 1) * planeBytes, 0);
    TRowSamples empty;
    for (unsigned k = 0; k < channels; ++k)
        empty.channels[k] = {planes.data() + paddedPlanes * planeBytes, bytes};
    const auto emptyRows = [&](std::int64_t n) {
        for (std::int64_t y = 0; y < n; ++y)
            sink.Row(empty);
    };
    if (rows.Empty() || columns.Empty()) {
        emptyRows(count);
        return;
    }
    emptyRows(rows.first - top);
    TCutRows cut(sink, rows_->Format(), format_, static_cast<std::size_t>(columns.first - source_.Left),
                 static_cast<std::size_t>(columns.first - rect_.Left),
                 static_cast<std::size_t>(columns.last - columns.first), planes.data(), planeBytes, padded_);
    const auto sourceFirst = static_cast<std::uint32_t>(rows.first - source_.Top);
    const auto sourceCount = static_cast<std::uint32_t>(rows.last - rows.first);
    if (alphaOnly)
        rows_->ReadAlphaRows(sourceFirst, sourceCount, cut);
    else
        rows_->ReadRows(sourceFirst, sourceCount, cut);
    emptyRows(top + count - rows.last);
}

} // namespace psdkvx
