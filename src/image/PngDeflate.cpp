#include "PngDeflate.h"

#include "PngChunks.h"
#include "PngErrors.h"
#include "PngFilter.h"
#include "image/Tuning.h"
#include "toolkit/UninitBuffer.h"

#include <zlib.h>

#include <algorithm>
#include <string>

namespace psdkvx {

namespace {

constexpr int kDeflateMemLevel = 8;
// zlib counts its input and output in 32-bit units; longer spans are handed over in slices.
constexpr std::size_t kMaxDeflateSlice = std::size_t{1} << 30;

int ZlibFlush(TDeflateFlush flush) {
    switch (flush) {
    case TDeflateFlush::None:
        return Z_NO_FLUSH;
    case TDeflateFlush::Sync:
        return Z_SYNC_FLUSH;
    case TDeflateFlush::Finish:
        break;
    }
    return Z_FINISH;
}

// The IDAT chunks as a deflate output: their buffer is never full, a full one is written at once.
class TIdatOutput final : public TDeflateOutput {
  public:
    explicit TIdatOutput(TIdatWriter& idat) : idat_(idat) {}
    std::uint8_t* Room(std::size_t& count) override {
        count = idat_.FreeCount();
        return idat_.FreeSpace();
    }
    void Filled(std::size_t count) override { idat_.Commit(count); }

  private:
    TIdatWriter& idat_;
};

} // namespace

EDeflateError::EDeflateError(int zlibResult)
    : std::runtime_error(zlibResult == Z_MEM_ERROR
                             ? "The PNG data could not be compressed: zlib has not enough memory"
                             : "The PNG data could not be compressed: zlib error " +
                                   std::to_string(zlibResult)),
      zlibResult_(zlibResult) {}

TDeflater::TDeflater(int level, TDeflateFormat format) : stream_(std::make_unique<z_stream>()) {
    const int windowBits = format == TDeflateFormat::Zlib ? kDeflateWindowBits : -kDeflateWindowBits;
    const int result =
        deflateInit2(stream_.get(), level, Z_DEFLATED, windowBits, kDeflateMemLevel, Z_DEFAULT_STRATEGY);
    if (result != Z_OK) throw EDeflateError(result);
}

TDeflater::~TDeflater() {
    deflateEnd(stream_.get());
}

void TDeflater::Reset() {
    const int result = deflateReset(stream_.get());
    if (result != Z_OK) throw EDeflateError(result);
}

std::size_t TDeflater::Bound(std::size_t count) {
    return deflateBound(stream_.get(), static_cast<uLong>(count));
}

void TDeflater::SetDictionary(const std::uint8_t* data, std::size_t count) {
    const int result = deflateSetDictionary(stream_.get(), data, static_cast<uInt>(count));
    if (result != Z_OK) throw EDeflateError(result);
}

void TDeflater::Deflate(const std::uint8_t* data, std::size_t count, TDeflateFlush flush,
                        TDeflateOutput& out) {
    z_stream& stream = *stream_;
    do {
        const std::size_t slice = std::min(count, kMaxDeflateSlice);
        // Only the last slice flushes: the ones before it are simply more input.
        const int sliceFlush = slice == count ? ZlibFlush(flush) : Z_NO_FLUSH;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(slice);
        for (;;) {
            std::size_t room = 0;
            stream.next_out = out.Room(room);
            room = std::min(room, kMaxDeflateSlice);
            stream.avail_out = static_cast<uInt>(room);
            const int result = deflate(&stream, sliceFlush);
            if (result == Z_STREAM_ERROR) throw EDeflateError(result);
            out.Filled(room - stream.avail_out);
            if (sliceFlush == Z_FINISH ? result == Z_STREAM_END
                                       : stream.avail_in == 0 && stream.avail_out != 0)
                break;
            // No progress although there was room to write: calling again would loop forever.
            if (result == Z_BUF_ERROR && stream.avail_out != 0) throw EDeflateError(result);
        }
        data += slice;
        count -= slice;
    } while (count > 0);
}

std::uint32_t RowsPerBatch(std::size_t rowSize, std::uint32_t rows) {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kFilterBatchBytes / rowSize, 1, std::max(rows, 1u)));
}

void DeflateRowsToIdat(const TPixelRows& rows, int level, TIdatWriter& idat) {
    TDeflater deflater(level, TDeflateFormat::Zlib);
    TIdatOutput out(idat);
    const std::size_t rowSize = PngFilteredRowSize(rows);
    const std::uint32_t batch = RowsPerBatch(rowSize, rows.Height());
    // Kept by the thread from image to image: a fresh buffer for each small image would cost
    // more in page faults than its filtering.
    thread_local TUninitBytes filtered;
    filtered.resize(std::max(filtered.size(), std::size_t{batch} * rowSize));
    for (std::uint32_t y = 0; y < rows.Height(); y += batch) {
        const std::uint32_t count = std::min(batch, rows.Height() - y);
        FilterRows(rows, y, count, filtered.data());
        deflater.Deflate(filtered.data(), std::size_t{count} * rowSize, TDeflateFlush::None, out);
    }
    deflater.Deflate(nullptr, 0, TDeflateFlush::Finish, out);
}

} // namespace psdkvx
