// The numbers the program's speed was tuned with, in one place, each with why it has its value.
// None of them changes what is written, only how fast; but kPieceBytes and kFinePieceTail
// decide where a large PNG's zlib stream is cut, so changing them changes the bytes of large
// PNGs (the thread count never does).
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// Reading.
// A document file up to this size is read whole: one read instead of a few for every channel.
inline constexpr std::uint64_t kWholeFileBytes = std::uint64_t{8} << 20;
// Layers are decoded at load in bands of rows of about this many pixels: enough bands to share
// a large layer between the cores, few enough that each is worth a job.
inline constexpr std::uint32_t kBandPixels = std::uint32_t{1} << 20;

// Writing.
// The piece size of a split deflate, in bytes: an image whose filtered rows make two pieces of
// this size or more is always deflated in pieces, cut at the same rows whatever the thread
// count, so that its PNG is the same on every machine; threads only decide how many pieces are
// deflated at a time. Small enough to keep both cores busy to the end, large enough that
// starting a stream and priming its dictionary cost little (4 MiB measured faster than 1 MiB)
// and compression stays that of one stream.
inline constexpr std::size_t kPieceBytes = std::size_t{4} << 20;
// The last this many pieces' worth of a split image are cut four times finer, so that the
// threads sharing it finish at nearly the same moment (two: the cores of the machines the
// program was tuned on; the same cuts threads of two made before they stopped depending on it).
inline constexpr unsigned kFinePieceTail = 2;
// Rows are filtered and fed to zlib about this many bytes at a time: few calls for rows, and
// the batch is still in the core's cache when zlib reads it.
inline constexpr std::size_t kFilterBatchBytes = std::size_t{256} << 10;

} // namespace psdkvx
