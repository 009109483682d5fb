#include "PngEncoder.h"

#include "pngimage.h"

#include <algorithm>

namespace psdkvx {

namespace {

constexpr std::uint8_t kFilterTypeSub = 1;
// zlib counts its input in 32-bit units; longer rows are fed in slices of this size.
constexpr std::size_t kMaxDeflateSlice = std::size_t{1} << 30;

std::uint8_t Minus(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a - b);
}

} // namespace

std::size_t PngBytesPerPixel(const TPNGObject& image) {
    return image.IsTransparent() ? 4 : 3;
}

std::size_t PngFilteredRowSize(const TPNGObject& image) {
    return 1 + PngBytesPerPixel(image) * static_cast<std::size_t>(image.Width());
}

void FilterRows(const TPNGObject& image, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    const std::size_t width = image.Width();
    const std::size_t rowSize = PngFilteredRowSize(image);
    for (std::uint32_t n = 0; n < count; ++n, out += rowSize) {
        const std::uint32_t y = first + n;
        const std::uint8_t* c = image.ColourRow(y);
        const std::uint8_t* a = image.AlphaRow(y);
        out[0] = kFilterTypeSub;
        std::uint8_t* o = out + 1;
        if (width == 0) continue;
        // Sub: every byte minus the same sample of the pixel to its left; the first pixel is kept.
        if (a == nullptr) {
            o[0] = c[0];
            o[1] = c[1];
            o[2] = c[2];
            for (std::size_t i = 3; i < width * 3; ++i)
                o[i] = Minus(c[i], c[i - 3]);
        } else {
            o[0] = c[0];
            o[1] = c[1];
            o[2] = c[2];
            o[3] = a[0];
            for (std::size_t x = 1; x < width; ++x) {
                const std::uint8_t* p = c + x * 3;
                std::uint8_t* q = o + x * 4;
                q[0] = Minus(p[0], p[-3]);
                q[1] = Minus(p[1], p[-2]);
                q[2] = Minus(p[2], p[-1]);
                q[3] = Minus(a[x], a[x - 1]);
            }
        }
    }
}

TIdatWriter::TIdatWriter(TPngChunkWriter& chunks) : chunks_(chunks), buffer_(kMaxIdatSize) {}

void TIdatWriter::Commit(std::size_t count) {
    used_ += count;
    if (used_ == buffer_.size()) {
        chunks_.IDAT(buffer_.data(), used_);
        used_ = 0;
    }
}

void TIdatWriter::Append(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const std::size_t n = std::min(count, FreeCount());
        std::copy_n(data, n, FreeSpace());
        data += n;
        count -= n;
        Commit(n);
    }
}

void TIdatWriter::Finish() {
    if (used_ > 0) chunks_.IDAT(buffer_.data(), used_);
    used_ = 0;
}

TIdatDeflater::TIdatDeflater(TIdatWriter& out, int level) : out_(out) {
    const int result =
        deflateInit2(&stream_, level, Z_DEFLATED, kDeflateWindowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) throw EDeflateError(result);
}

TIdatDeflater::~TIdatDeflater() {
    deflateEnd(&stream_);
}

void TIdatDeflater::Feed(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const std::size_t slice = std::min(count, kMaxDeflateSlice);
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(slice);
        Run(Z_NO_FLUSH);
        data += slice;
        count -= slice;
    }
}

void TIdatDeflater::Finish() {
    Run(Z_FINISH);
}

void TIdatDeflater::Run(int flush) {
    for (;;) {
        const std::size_t space = out_.FreeCount(); // never 0: a full buffer is written at once
        stream_.next_out = out_.FreeSpace();
        stream_.avail_out = static_cast<uInt>(space);
        const int result = deflate(&stream_, flush);
        if (result == Z_STREAM_ERROR) throw EDeflateError(result);
        const bool full = stream_.avail_out == 0;
        out_.Commit(space - stream_.avail_out);
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return;
            // Finishing with free output space always makes progress; anything else would loop forever.
            if (result == Z_BUF_ERROR && !full && stream_.avail_out == space) throw EDeflateError(result);
        } else if (stream_.avail_in == 0 && !full) {
            return;
        }
    }
}

} // namespace psdkvx
