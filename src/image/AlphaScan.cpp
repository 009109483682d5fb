#include "AlphaScan.h"

#include <algorithm>

namespace psdkvx {

namespace {

// The alpha sample of pixel x: its value, 8 or 16 bits.
std::uint32_t AlphaAt(const TRowSamples::TChannel& alpha, std::size_t x, unsigned bytes) {
    const std::uint8_t* sample = alpha.samples + x * alpha.step;
    return bytes == 1 ? sample[0] : (std::uint32_t{sample[0]} << 8) | sample[1];
}

} // namespace

TAlphaScan ScanAlpha(const TPixelRows& rows) {
    TAlphaScan scan;
    const TSampleFormat format = rows.Format();
    if (!format.Alpha) {
        scan.Bounds = {0, 0, rows.Width(), rows.Height()};
        scan.Visible = std::uint64_t{rows.Width()} * rows.Height();
        if (scan.Visible == 0) scan.Bounds = {};
        return scan;
    }
    class TLook final : public TRowSink {
      public:
        TLook(const TSampleFormat& format, std::uint32_t width, TAlphaScan& scan)
            : alpha_(format.ColourChannels()), bytes_(format.BytesPerSample()),
              most_(format.BitsPerSample == 16 ? 0xFFFFu : 0xFFu), width_(width), scan_(scan) {}
        void Row(const TRowSamples& row) override {
            const TRowSamples::TChannel alpha = row.channels[alpha_];
            std::int64_t first = -1, last = -1;
            if (bytes_ == 1 && alpha.step == 1) {
                // The common case, in a loop the compiler keeps tight.
                const std::uint8_t* a = alpha.samples;
                std::uint64_t visible = 0;
                bool partial = false;
                for (std::size_t x = 0; x < width_; ++x) {
                    visible += a[x] != 0;
                    partial |= a[x] != 0 && a[x] != 0xFF;
                }
                if (visible != 0) {
                    std::size_t x = 0;
                    while (a[x] == 0)
                        ++x;
                    first = static_cast<std::int64_t>(x);
                    x = width_;
                    while (a[x - 1] == 0)
                        --x;
                    last = static_cast<std::int64_t>(x) - 1;
                }
                scan_.Visible += visible;
                scan_.Partial = scan_.Partial || partial;
            } else {
                for (std::size_t x = 0; x < width_; ++x) {
                    const std::uint32_t a = AlphaAt(alpha, x, bytes_);
                    if (a == 0) continue;
                    if (first < 0) first = static_cast<std::int64_t>(x);
                    last = static_cast<std::int64_t>(x);
                    ++scan_.Visible;
                    if (a != most_) scan_.Partial = true;
                }
            }
            if (first >= 0) {
                left_ = std::min(left_, first);
                right_ = std::max(right_, last + 1);
                if (top_ < 0) top_ = y_;
                bottom_ = y_ + 1;
            }
            ++y_;
        }
        void Finish() {
            if (top_ < 0) return;
            scan_.Bounds = {left_, top_, static_cast<std::uint32_t>(right_ - left_),
                            static_cast<std::uint32_t>(bottom_ - top_)};
        }

      private:
        unsigned alpha_, bytes_;
        std::uint32_t most_;
        std::size_t width_;
        TAlphaScan& scan_;
        std::int64_t y_ = 0;
        std::int64_t left_ = INT64_MAX, right_ = -1, top_ = -1, bottom_ = -1;
    } look(format, rows.Width(), scan);
    rows.ReadAlphaRows(0, rows.Height(), look);
    look.Finish();
    return scan;
}

} // namespace psdkvx
