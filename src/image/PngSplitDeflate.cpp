#include "PngSplitDeflate.h"

#include "PngChunks.h"
#include "PngDeflate.h"
#include "PngFilter.h"
#include "image/Tuning.h"
#include "toolkit/ReusePool.h"
#include "toolkit/UninitBuffer.h"
#include "toolkit/WorkerPool.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace psdkvx {

namespace {

constexpr std::size_t kDeflateWindowSize = std::size_t{1} << kDeflateWindowBits;

std::uint32_t RowsPerPiece(const TPixelRows& image, std::size_t pieceBytes) {
    const std::size_t rowSize = PngFilteredRowSize(image);
    const std::size_t rows = (std::max<std::size_t>(pieceBytes, 1) + rowSize - 1) / rowSize;
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(rows, std::max<std::uint32_t>(image.Height(), 1)));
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

// A piece's compressed bytes, grown as deflate needs.
class TGrowingOutput final : public TDeflateOutput {
  public:
    TGrowingOutput(TScratch& bytes, std::size_t& produced) : bytes_(bytes), produced_(produced) {}
    std::uint8_t* Room(std::size_t& count) override {
        if (produced_ == bytes_.size()) bytes_.resize(produced_ + produced_ / 2 + 65536);
        count = bytes_.size() - produced_;
        return bytes_.data() + produced_;
    }
    void Filled(std::size_t count) override { produced_ += count; }

  private:
    TScratch& bytes_;
    std::size_t& produced_;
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
    std::unique_ptr<TDeflater> deflater;
};

struct TPiece {
    std::unique_ptr<TPieceWork> work;
    uLong adler = 0;        // Adler-32 of the piece's filtered bytes
    std::size_t length = 0; // filtered bytes in the piece
};

using TPieceWorkPool = TReusePool<TPieceWork>;

// Rows first .. first + count - 1 deflated on their own, primed with the 32 KiB that precede
// them so that matches reach back across the cut as in a single stream. A piece that is not
// the last ends with a sync flush, so the pieces can simply be joined.
TPiece DeflatePiece(const TPixelRows& image, int level, std::uint32_t first, std::uint32_t count, bool last,
                    TPieceWorkPool& pool) {
    const std::size_t rowSize = PngFilteredRowSize(image);
    TPiece piece;
    piece.work = pool.Take();
    TPieceWork& work = *piece.work;

    if (!work.deflater)
        work.deflater = std::make_unique<TDeflater>(level, TDeflateFormat::Raw);
    else
        work.deflater->Reset();
    TDeflater& deflater = *work.deflater;
    if (first > 0) {
        const auto rows = static_cast<std::uint32_t>(
            std::min<std::size_t>(first, (kDeflateWindowSize + rowSize - 1) / rowSize));
        TScratch& history = work.history;
        history.resize(std::size_t{rows} * rowSize);
        FilterRows(image, first - rows, rows, history.data());
        const std::size_t n = std::min(history.size(), kDeflateWindowSize);
        deflater.SetDictionary(history.data() + history.size() - n, n);
    }

    piece.length = std::size_t{count} * rowSize;
    piece.adler = adler32_z(0, nullptr, 0);
    TScratch& compressed = work.compressed;
    compressed.resize(std::max<std::size_t>(compressed.size(), deflater.Bound(piece.length) + 64));
    std::size_t produced = 0;
    TGrowingOutput out(compressed, produced);
    const std::uint32_t batch = RowsPerBatch(rowSize, count);
    TScratch& input = work.input;
    input.resize(std::size_t{batch} * rowSize);
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t rows = std::min(batch, count - done);
        const std::size_t bytes = std::size_t{rows} * rowSize;
        FilterRows(image, first + done, rows, input.data());
        piece.adler = adler32_z(piece.adler, input.data(), bytes);
        done += rows;
        const TDeflateFlush flush = done < count ? TDeflateFlush::None
                                    : last       ? TDeflateFlush::Finish
                                                 : TDeflateFlush::Sync;
        deflater.Deflate(input.data(), bytes, flush, out);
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
        THandBackInOrder runner(layout.size(), threads, std::size_t{threads} + kPiecesAheadOfThreads,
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

} // namespace psdkvx
