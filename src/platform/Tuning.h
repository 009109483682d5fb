// The numbers the program's speed was tuned with, each with why it has its value. None of them
// changes what is written, only how fast; but kDeflatePieceBytes and kFinePieceTail decide where
// a large PNG's zlib stream is cut, so changing them changes the bytes of large PNGs (the thread
// count never does). Limits against hostile files are not speed numbers and stay beside the
// checks that use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// Reading.
// The structure reader takes the file through a window of this size: headers and records are
// small, so one read serves many of them.
inline constexpr std::size_t kStructureWindowBytes = std::size_t{64} << 10;
// A layer's channel data is checksummed a piece of this size at a time: large reads that stay in
// the core's cache.
inline constexpr std::size_t kChecksumPieceBytes = std::size_t{256} << 10;
// Zip channel data is read from the file a piece of this size at a time.
inline constexpr std::size_t kZipInputBytes = std::size_t{1} << 20;
// PackBits rows decoded on demand keep the start of every this-many-th row; the others are found
// by adding row sizes, so the table stays small and a row is found in few additions.
inline constexpr std::uint32_t kRowsPerCheckpoint = 64;
// Zip planes decoded on demand keep where their inflation stood every this many decoded samples:
// a read from the middle inflates at most this much before its first row (about 8 ms), and the
// marks of the largest layer take under 10 MiB a plane.
inline constexpr std::uint32_t kZipMarkSamples = std::uint32_t{4} << 20;
// The inflaters kept parked at those marks for a plane: enough for the few threads that read one
// plane at once, few enough that their windows cost little.
inline constexpr std::size_t kMostParkedInflaters = 8;
// A document file up to this size is read whole: one read instead of a few for every channel.
inline constexpr std::uint64_t kWholeFileBytes = std::uint64_t{8} << 20;
// Layers are decoded at load in bands of rows of about this many pixels: enough bands to share
// a large layer between the cores, few enough that each is worth a job.
inline constexpr std::uint32_t kBandPixels = std::uint32_t{1} << 20;

// Writing.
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
// A file is written through a buffer of this size: a PNG's 64 KiB IDAT chunks then cost one
// system call every few chunks.
inline constexpr std::size_t kFileWriteBufferBytes = std::size_t{256} << 10;

// Memory.
// Zero-filled blocks from this size on are mapped on their own: fresh mappings are zero and
// this is a huge page, so a large image costs a page fault per 2 MiB instead of per 4 KiB.
inline constexpr std::size_t kMappedBlockBytes = std::size_t{2} << 20;
// Smaller zero-filled blocks are cut from shared regions of this size (16 huge pages), so that
// the many small images of a document share huge pages too instead of costing a page fault per
// 4 KiB, and many of them are served before another region is mapped.
inline constexpr std::size_t kZeroedRegionBytes = std::size_t{32} << 20;
// A batch export frees each layer's compressor and buffers when its PNG is written, and the next
// layer's are much the same: the heap keeps up to this much freed memory for reuse rather than
// giving it back to the system, which would cost a page fault per 4 KiB to take again ...
inline constexpr int kHeapTrimThresholdBytes = 256 << 20;
// ... and blocks from this size on are mapped on their own, so that only very large ones go
// back to the system as soon as they are freed.
inline constexpr int kHeapMapThresholdBytes = 32 << 20;

} // namespace psdkvx
