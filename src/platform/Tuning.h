// The numbers the file and memory services' speed was tuned with, each with why it has its value.
// None of them changes what is written, only how fast.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// Files.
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
