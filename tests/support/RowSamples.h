// Every sample a source of rows hands, pixel after pixel and channel after channel within a
// pixel, as its format has them: what the tests of row sources and adapters compare.
#pragma once

#include "image/PixelRows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace psdkvx::test {

// The samples of rows first .. first + count - 1, asked for in one call.
inline std::vector<std::uint8_t> RowSamples(const TPixelRows& rows, std::uint32_t first,
                                            std::uint32_t count) {
    class TGather final : public TRowSink {
      public:
        TGather(const TPixelRows& rows, std::vector<std::uint8_t>& out)
            : width_(rows.Width()), format_(rows.Format()), out_(out) {}
        void Row(const TRowSamples& row) override {
            const unsigned bytes = format_.BytesPerSample();
            for (std::uint32_t x = 0; x < width_; ++x)
                for (unsigned k = 0; k < format_.Channels(); ++k)
                    for (unsigned b = 0; b < bytes; ++b)
                        out_.push_back(row.channels[k].samples[x * row.channels[k].step + b]);
        }

      private:
        std::uint32_t width_;
        TSampleFormat format_;
        std::vector<std::uint8_t>& out_;
    };
    std::vector<std::uint8_t> out;
    TGather gather(rows, out);
    rows.ReadRows(first, count, gather);
    return out;
}

// The samples of every row, asked for in calls of `part` rows each (the last may be shorter), so
// that calls which start inside the rows are read too.
inline std::vector<std::uint8_t> RowSamples(const TPixelRows& rows, std::uint32_t part) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < rows.Height(); y += part) {
        const std::vector<std::uint8_t> some = RowSamples(rows, y, std::min(part, rows.Height() - y));
        out.insert(out.end(), some.begin(), some.end());
    }
    return out;
}

} // namespace psdkvx::test
