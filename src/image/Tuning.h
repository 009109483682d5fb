// The numbers the PNG writer's speed was tuned with, each with why it has its value. None of them
// changes what is written, only how fast; but kDeflatePieceBytes and kFinePieceTail decide where
// a large PNG's zlib stream is cut, so changing them changes the bytes of large PNGs (the thread
// count never does).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// The piece size of a split deflate, in filtered bytes: an image whose filtered rows make two
// pieces of this size or more is always deflated in pieces, cut at the same rows whatever the
// thread count, so that its PNG is the same on every machine; threads only decide how many
// pieces are deflated at a time. Small enough to keep both cores busy to the end, large enough
// that starting a stream and priming its dictionary cost little (4 MiB measured faster than
// 1 MiB) and compression stays that of one stream.
inline constexpr std::size_t kDeflatePieceBytes = std::size_t{4} << 20;
// The last this many pieces' worth of a split image are cut four times finer, so that the
// threads sharing it finish at nearly the same moment (two: the cores of the machines the
// program was tuned on; the same cuts threads of two made before they stopped depending on it).
inline constexpr unsigned kFinePieceTail = 2;
// Pieces a split deflate may start beyond one per thread while the finished ones wait to be
// written in order: a thread that finishes early finds its next piece at once, and each piece
// waiting holds its compressed bytes, so a few and no more.
inline constexpr std::size_t kPiecesAheadOfThreads = 2;
// Rows are filtered and fed to zlib about this many bytes at a time: few calls for rows, and
// the batch is still in the core's cache when zlib reads it.
inline constexpr std::size_t kFilterBatchBytes = std::size_t{256} << 10;
// From this many bytes on a CRC is computed in four lanes joined at the end; joining them costs
// a fixed amount of work, so short inputs (chunk headers) stay with the plain loop, while IDAT
// chunks (64 KiB) take the lanes.
inline constexpr std::size_t kCrcLaneBytes = 4096;

} // namespace psdkvx
