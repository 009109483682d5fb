#include "PngEncoder.h"

#include "platform/ReusePool.h"
#include "platform/Tuning.h"
#include "platform/UninitBuffer.h"
#include "platform/WorkerPool.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace psdkvx {

namespace {

constexpr std::uint8_t kFilterTypeSub = 1;
// zlib counts its input in 32-bit units; longer rows are fed in slices of this size.
constexpr std::size_t kMaxDeflateSlice = std::size_t{1} << 30;

std::uint8_t Minus(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a - b);
}

constexpr std::size_t kDeflateWindowSize = std::size_t{1} << kDeflateWindowBits; // 32 KiB of history

std::uint32_t RowsPerPiece(const TPixelRows& image, std::size_t pieceBytes) {
    const std::size_t rowSize = PngFilteredRowSize(image);
    const std::size_t rows = (std::max<std::size_t>(pieceBytes, 1) + rowSize - 1) / rowSize;
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(rows, std::max<std::uint32_t>(image.Height(), 1)));
}

// Rows in a batch of at most `rows` rows.
std::uint32_t RowsPerBatch(std::size_t rowSize, std::uint32_t rows) {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kFilterBatchBytes / rowSize, 1, std::max(rows, 1u)));
}

// The two bytes zlib itself puts before a stream at this level: deflate with a 32 KiB window,
// the level class zlib derives from the level, and the check bits.
void ZlibHeader(int level, std::uint8_t out[2]) {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((kDeflateWindowBits - 8) << 4)) << 8;
    header |= levelFlags << 6;
    header += 31 - header % 31;
    out[0] = static_cast<std::uint8_t>(header >> 8);
    out[1] = static_cast<std::uint8_t>(header);
}

using TScratch = TUninitBytes;

class TRawDeflateStream {
  public:
    explicit TRawDeflateStream(int level) {
        const int result = deflateInit2(&stream, level, Z_DEFLATED, -kDeflateWindowBits, kDeflateMemLevel,
                                        Z_DEFAULT_STRATEGY);
        if (result != Z_OK) throw EDeflateError(result);
    }
    ~TRawDeflateStream() { deflateEnd(&stream); }
    TRawDeflateStream(const TRawDeflateStream&) = delete;
    TRawDeflateStream& operator=(const TRawDeflateStream&) = delete;
    z_stream stream{};
};

struct TRowRange {
    std::uint32_t first;
    std::uint32_t count;
};

// What deflating one piece needs. Later pieces reuse it once its output is written: fresh
// memory costs a page fault per 4 KiB, dearer than keeping a few buffers.
struct TPieceWork {
    TScratch input;      // a batch of the piece's rows, filtered
    TScratch history;    // the rows before it, filtered, for the dictionary
    TScratch compressed; // raw deflate, ending on a byte boundary
    std::size_t produced = 0;
    std::unique_ptr<TRawDeflateStream> deflater;
};

struct TPiece {
    std::unique_ptr<TPieceWork> work;
    uLong adler = 0;        // Adler-32 of the piece's filtered bytes
    std::size_t length = 0; // filtered bytes in the piece
};

using TPieceWorkPool = TReusePool<TPieceWork>;

// Feeds count bytes to a raw deflate stream with the given flush, growing compressed as needed.
void FeedPiece(z_stream& stream, const std::uint8_t* data, std::size_t count, int flush, TScratch& compressed,
               std::size_t& produced) {
    do {
        const std::size_t slice = std::min(count, kMaxDeflateSlice);
        const int sliceFlush = slice == count ? flush : Z_NO_FLUSH;
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(slice);
        for (;;) {
            if (produced == compressed.size()) compressed.resize(produced + produced / 2 + 65536);
            const std::size_t space = std::min(compressed.size() - produced, kMaxDeflateSlice);
            stream.next_out = compressed.data() + produced;
            stream.avail_out = static_cast<uInt>(space);
            const int result = deflate(&stream, sliceFlush);
            if (result == Z_STREAM_ERROR) throw EDeflateError(result);
            produced += space - stream.avail_out;
            if (sliceFlush == Z_FINISH ? result == Z_STREAM_END
                                       : stream.avail_in == 0 && stream.avail_out != 0)
                break;
            if (result == Z_BUF_ERROR && stream.avail_out != 0) throw EDeflateError(result);
        }
        data += slice;
        count -= slice;
    } while (count > 0);
}

// Rows first .. first + count - 1 deflated on their own, primed with the 32 KiB that precede
// them so that matches reach back across the cut as in a single stream. A piece that is not
// the last ends with a sync flush, so the pieces can simply be joined.
TPiece DeflatePiece(const TPixelRows& image, int level, std::uint32_t first, std::uint32_t count, bool last,
                    TPieceWorkPool& pool) {
    const std::size_t rowSize = PngFilteredRowSize(image);
    TPiece piece;
    piece.work = pool.Take();
    TPieceWork& work = *piece.work;

    if (!work.deflater) {
        work.deflater = std::make_unique<TRawDeflateStream>(level);
    } else {
        const int result = deflateReset(&work.deflater->stream);
        if (result != Z_OK) throw EDeflateError(result);
    }
    z_stream& stream = work.deflater->stream;
    if (first > 0) {
        const auto rows = static_cast<std::uint32_t>(
            std::min<std::size_t>(first, (kDeflateWindowSize + rowSize - 1) / rowSize));
        TScratch& history = work.history;
        history.resize(std::size_t{rows} * rowSize);
        FilterRows(image, first - rows, rows, history.data());
        const std::size_t n = std::min(history.size(), kDeflateWindowSize);
        const int result =
            deflateSetDictionary(&stream, history.data() + history.size() - n, static_cast<uInt>(n));
        if (result != Z_OK) throw EDeflateError(result);
    }

    piece.length = std::size_t{count} * rowSize;
    piece.adler = adler32_z(0, nullptr, 0);
    TScratch& compressed = work.compressed;
    compressed.resize(std::max<std::size_t>(compressed.size(), deflateBound(&stream, piece.length) + 64));
    std::size_t produced = 0;
    const std::uint32_t batch = RowsPerBatch(rowSize, count);
    TScratch& input = work.input;
    input.resize(std::size_t{batch} * rowSize);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t rows = std::min(batch, count - done);
        const std::size_t bytes = std::size_t{rows} * rowSize;
        FilterRows(image, first + done, rows, input.data());
        piece.adler = adler32_z(piece.adler, input.data(), bytes);
        done += rows;
        const int flush = done < count ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        FeedPiece(stream, input.data(), bytes, flush, compressed, produced);
    }
    work.produced = produced;
    return piece;
}

// Pieces of rowsPerPiece rows, but for the last kFinePieceTail pieces' worth of rows, which are
// cut four times finer: threads sharing the image then run out of work at nearly the same
// moment. The cuts follow from the image alone, so the bytes do too.
std::vector<TRowRange> PieceRows(std::uint32_t height, std::uint32_t rowsPerPiece) {
    const std::uint32_t tail = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(height, std::uint64_t{kFinePieceTail} * rowsPerPiece));
    const std::uint32_t tailRows = std::max<std::uint32_t>(rowsPerPiece / 4, 1);
    std::vector<TRowRange> pieces;
    for (std::uint32_t first = 0; first < height;) {
        const std::uint32_t rows =
            first < height - tail ? std::min(rowsPerPiece, height - tail - first) : tailRows;
        pieces.push_back({first, std::min(rows, height - first)});
        first += pieces.back().count;
    }
    return pieces;
}

} // namespace

EDeflateError::EDeflateError(int zlibResult)
    : std::runtime_error(zlibResult == Z_MEM_ERROR
                             ? "The PNG data could not be compressed: zlib has not enough memory"
                             : "The PNG data could not be compressed: zlib error " +
                                   std::to_string(zlibResult)),
      zlibResult_(zlibResult) {}

void FilterRows(const TPixelRows& rows, std::uint32_t first, std::uint32_t count, std::uint8_t* out) {
    // Each row is filtered as it is handed over, planar or interleaved as it comes.
    class TFilter final : public TRowSink {
      public:
        TFilter(const TPixelRows& rows, std::uint8_t* out)
            : width_(rows.Width()), alpha_(rows.IsTransparent()), rowSize_(PngFilteredRowSize(rows)),
              out_(out) {}
        void Row(const TRowSamples& row) override {
            if (row.planar)
                FilterPlanarRow(row.planes, width_, alpha_, out_);
            else
                FilterInterleavedRow(row.planes[0], row.planes[3], width_, out_);
            out_ += rowSize_;
        }

      private:
        std::size_t width_;
        bool alpha_;
        std::size_t rowSize_;
        std::uint8_t* out_;
    } filter(rows, out);
    rows.ReadRows(first, count, filter);
}

void FilterPlanarRow(const std::uint8_t* const planes[4], std::size_t width, bool alpha, std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::size_t channels = alpha ? 4 : 3;
    // Sub: every sample minus the same sample of the pixel to its left; the first pixel is kept.
    for (std::size_t k = 0; k < channels; ++k) {
        const std::uint8_t* p = planes[k];
        std::uint8_t* q = o + k;
        q[0] = p[0];
        for (std::size_t x = 1; x < width; ++x)
            q[x * channels] = Minus(p[x], p[x - 1]);
    }
}

void FilterInterleavedRow(const std::uint8_t* colour, const std::uint8_t* alpha, std::size_t width,
                          std::uint8_t* out) {
    out[0] = kFilterTypeSub;
    if (width == 0) return;
    std::uint8_t* o = out + 1;
    const std::uint8_t* c = colour;
    // Sub: every byte minus the same sample of the pixel to its left; the first pixel is kept.
    o[0] = c[0];
    o[1] = c[1];
    o[2] = c[2];
    if (alpha == nullptr) {
        for (std::size_t i = 3; i < width * 3; ++i)
            o[i] = Minus(c[i], c[i - 3]);
        return;
    }
    o[3] = alpha[0];
    for (std::size_t x = 1; x < width; ++x) {
        const std::uint8_t* p = c + x * 3;
        std::uint8_t* q = o + x * 4;
        q[0] = Minus(p[0], p[-3]);
        q[1] = Minus(p[1], p[-2]);
        q[2] = Minus(p[2], p[-1]);
        q[3] = Minus(alpha[x], alpha[x - 1]);
    }
}

void DeflateRowsToIdat(const TPixelRows& rows, int level, TIdatWriter& idat) {
    TIdatDeflater deflater(idat, level);
    const std::size_t rowSize = PngFilteredRowSize(rows);
    const std::uint32_t batch = RowsPerBatch(rowSize, rows.Height());
    // Kept by the thread from image to image: a fresh buffer for each small image would cost
    // more in page faults than its filtering.
    thread_local TScratch filtered;
    filtered.resize(std::max(filtered.size(), std::size_t{batch} * rowSize));
    for (std::uint32_t y = 0; y < rows.Height(); y += batch) {
        const std::uint32_t count = std::min(batch, rows.Height() - y);
        FilterRows(rows, y, count, filtered.data());
        deflater.Feed(filtered.data(), std::size_t{count} * rowSize);
    }
    deflater.Finish();
}

std::size_t PieceCount(const TPixelRows& image, std::size_t pieceBytes) {
    const std::uint32_t rows = RowsPerPiece(image, pieceBytes);
    return (std::size_t{image.Height()} + rows - 1) / rows;
}

void DeflateRowsInPieces(const TPixelRows& image, int level, TIdatWriter& idat, unsigned threads,
                         std::size_t pieceBytes) {
    const std::vector<TRowRange> layout = PieceRows(image.Height(), RowsPerPiece(image, pieceBytes));
    std::uint8_t header[2];
    ZlibHeader(level, header);
    idat.Append(header, sizeof header);

    uLong adler = adler32(0, nullptr, 0);
    TPieceWorkPool pool;
    auto deflate = [&](std::size_t i) {
        return DeflatePiece(image, level, layout[i].first, layout[i].count, i + 1 == layout.size(), pool);
    };
    auto append = [&](TPiece piece) {
        idat.Append(piece.work->compressed.data(), piece.work->produced);
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
        pool.Give(std::move(piece.work));
    };
    if (threads <= 1) {
        // The same pieces one after the other on this thread: the same bytes, no thread started.
        for (std::size_t i = 0; i < layout.size(); ++i)
            append(deflate(i));
    } else {
        // Pieces are deflated on threads of their own while this one writes them in order; a
        // few pieces may be started beyond the last one written, which bounds the memory held.
        std::vector<std::optional<TPiece>> done(layout.size());
        THandBackInOrder runner(layout.size(), threads, std::size_t{threads} + 2,
                                [&](std::size_t i) { done[i] = deflate(i); });
        for (std::size_t i = 0; i < layout.size(); ++i) {
            runner.Take(i);
            TPiece piece = std::move(*done[i]);
            done[i].reset();
            append(std::move(piece));
        }
    }

    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24),
                                     static_cast<std::uint8_t>(adler >> 16),
                                     static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    idat.Append(trailer, sizeof trailer);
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

TIdatDeflater::TIdatDeflater(TIdatWriter& out, int level) : out_(out), stream_(std::make_unique<z_stream>()) {
    const int result = deflateInit2(stream_.get(), level, Z_DEFLATED, kDeflateWindowBits, kDeflateMemLevel,
                                    Z_DEFAULT_STRATEGY);
    if (result != Z_OK) throw EDeflateError(result);
}

TIdatDeflater::~TIdatDeflater() {
    deflateEnd(stream_.get());
}

void TIdatDeflater::Feed(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const std::size_t slice = std::min(count, kMaxDeflateSlice);
        stream_->next_in = const_cast<Bytef*>(data);
        stream_->avail_in = static_cast<uInt>(slice);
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
        stream_->next_out = out_.FreeSpace();
        stream_->avail_out = static_cast<uInt>(space);
        const int result = deflate(stream_.get(), flush);
        if (result == Z_STREAM_ERROR) throw EDeflateError(result);
        const bool full = stream_->avail_out == 0;
        out_.Commit(space - stream_->avail_out);
        if (flush == Z_FINISH) {
            if (result == Z_STREAM_END) return;
            // Finishing with free output space always makes progress; anything else would loop forever.
            if (result == Z_BUF_ERROR && !full && stream_->avail_out == space) throw EDeflateError(result);
        } else if (stream_->avail_in == 0 && !full) {
            return;
        }
    }
}

} // namespace psdkvx
