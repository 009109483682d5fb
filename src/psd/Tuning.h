// The numbers the document reader's speed was tuned with, each with why it has its value. None
// of them changes what is read, only how fast. Limits against hostile files are not speed numbers
// and stay beside the checks that use them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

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
// Zip planes decoded on demand keep where their inflation stood every this many decoded bytes:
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

} // namespace psdkvx
