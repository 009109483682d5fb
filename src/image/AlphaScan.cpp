/*
 * Finds how many pixels of a source have alpha above 0, whether some of them are less than opaque,
 * and the smallest rectangle that holds them. A source without alpha is answered from its size
 * alone. Otherwise the rows are read in one go or cut into bands shared among threads. Each look
 * fills a scan of its own through a row sink and sets the rectangle once its read is over; the
 * scans of the bands are then joined into one.
 */
#include "AlphaScan.h"

#include "toolkit/WorkerPool.h"

#include <algorithm>
#include <vector>

namespace psdkvx {

namespace {

// The alpha sample of pixel x: its value, 8 or 16 bits.
std::uint32_t AlphaAt(const TRowSamples::TChannel& alpha, std::size_t x, unsigned bytes) {
    const std::uint8_t* sample = alpha.samples + x * alpha.step;
    // Sixteen-bit samples have their high byte first: 12 34 in hex is 0x1234.
    return bytes == 1 ? sample[0] : (std::uint32_t{sample[0]} << 8) | sample[1];
}

// Looks at each row handed for its visible pixels; the rows are those from row `first` on.
class TLook final : public TRowSink {
  public:
    TLook(const TSampleFormat& format, std::uint32_t width, std::uint32_t first, TAlphaScan& scan)
        : alpha_(format.ColourChannels()), bytes_(format.BytesPerSample()),
          most_(format.BitsPerSample == 16 ? 0xFFFFu : 0xFFu), width_(width), scan_(scan), y_(first) {}
    void Row(const TRowSamples& row) override {
        const TRowSamples::TChannel alpha = row.channels[alpha_];
        // Columns of the row's first and last visible pixel; -1 while there is none.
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
            // Both searches below have no bound of their own and end only because some sample is
            // not 0. For samples 0, 0, 9, 255, 0 the first stops at 2; the second stops with x at
            // 4, so last is 3.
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
        // Right and bottom are kept one past the last visible pixel, so that Finish gets sizes by
        // plain subtraction: columns 3 to 7 give 8 - 3 = 5.
        if (first >= 0) {
            left_ = std::min(left_, first);
            right_ = std::max(right_, last + 1);
            if (top_ < 0) top_ = y_;
            bottom_ = y_ + 1;
        }
        // Rows without visible pixels count too. The row number comes from these calls alone,
        // starting at the band's first row, so bounds are in the source's coordinates and rows
        // must arrive in order.
        ++y_;
    }
    void Finish() {
        // With nothing visible, left_ still holds its starting maximum and gives no usable
        // rectangle.
        if (top_ < 0) return;
        scan_.Bounds = {left_, top_, static_cast<std::uint32_t>(right_ - left_),
                        static_cast<std::uint32_t>(bottom_ - top_)};
    }

  private:
    unsigned alpha_, bytes_;
    std::uint32_t most_;
    std::size_t width_;
    TAlphaScan& scan_;
    std::int64_t y_;
    std::int64_t left_ = INT64_MAX, right_ = -1, top_ = -1, bottom_ = -1;
};

// Rows first .. first + count - 1 looked at on this thread.
TAlphaScan ScanRows(const TPixelRows& rows, const TSampleFormat& format, std::uint32_t first,
                    std::uint32_t count) {
    TAlphaScan scan;
    TLook look(format, rows.Width(), first, scan);
    rows.ReadAlphaRows(first, count, look);
    look.Finish();
    return scan;
}

// Two looks at parts of the same rows as one.
TAlphaScan Joined(const TAlphaScan& a, const TAlphaScan& b) {
    TAlphaScan joined;
    joined.Visible = a.Visible + b.Visible;
    joined.Partial = a.Partial || b.Partial;
    // A width of 0 means that part saw nothing visible; taking its corner into the minimum could
    // stretch the joined rectangle.
    if (a.Bounds.Width == 0) {
        joined.Bounds = b.Bounds;
    } else if (b.Bounds.Width == 0) {
        joined.Bounds = a.Bounds;
    } else {
        const std::int64_t left = std::min(a.Bounds.Left, b.Bounds.Left);
        const std::int64_t top = std::min(a.Bounds.Top, b.Bounds.Top);
        const std::int64_t right = std::max(a.Bounds.Left + a.Bounds.Width, b.Bounds.Left + b.Bounds.Width);
        const std::int64_t bottom = std::max(a.Bounds.Top + a.Bounds.Height, b.Bounds.Top + b.Bounds.Height);
        joined.Bounds = {left, top, static_cast<std::uint32_t>(right - left),
                         static_cast<std::uint32_t>(bottom - top)};
    }
    return joined;
}

// The fewest pixels a band of a look in bands holds: fewer would cost more in starting reads.
constexpr std::uint64_t kLookBandPixels = std::uint64_t{1} << 18;

} // namespace

TAlphaScan ScanAlpha(const TPixelRows& rows, unsigned threads) {
    const TSampleFormat format = rows.Format();
    const std::uint32_t width = rows.Width(), height = rows.Height();
    if (!format.Alpha) {
        TAlphaScan scan;
        scan.Visible = std::uint64_t{width} * height;
        if (scan.Visible != 0) scan.Bounds = {0, 0, width, height};
        return scan;
    }
    threads = ThreadCount(threads);
    // About four bands a thread, unless they would fall below the fewest pixels. With 4 threads
    // and 1000 by 4000 pixels, the first term is 250 rows and the second 263, so 263 is taken: 16
    // bands, the last of 55 rows.
    const std::uint64_t rowsPerBand = std::max<std::uint64_t>(
        (std::uint64_t{height} + threads * 4 - 1) / (threads * 4),
        (kLookBandPixels + std::max<std::uint32_t>(width, 1) - 1) / std::max<std::uint32_t>(width, 1));
    // Bands start reads at several places at once, which does not suit a source that reads front
    // to back; a single band would gain nothing from threads.
    if (threads <= 1 || rows.ReadsFrontToBack() || rowsPerBand >= height)
        return ScanRows(rows, format, 0, height);
    const std::size_t bands = static_cast<std::size_t>((height + rowsPerBand - 1) / rowsPerBand);
    std::vector<TAlphaScan> parts(bands);
    RunInOrderUntil(bands, threads, {}, [&](std::size_t band, unsigned) {
        const auto first = static_cast<std::uint32_t>(band * rowsPerBand);
        // Each band writes only its own element of a vector sized beforehand, so the results need
        // no lock.
        parts[band] =
            ScanRows(rows, format, first,
                     static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerBand, height - first)));
    });
    TAlphaScan scan;
    for (const TAlphaScan& part : parts)
        scan = Joined(scan, part);
    return scan;
}

} // namespace psdkvx
