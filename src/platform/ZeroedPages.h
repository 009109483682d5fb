// Fresh zeroed pages from the system, and giving them back: what the zeroed allocator asks of
// each system (mmap on POSIX systems, VirtualAlloc on Windows).
#pragma once

#include <cstddef>

namespace psdkvx::zeroed_memory {

// bytes of new pages, every byte zero; throws std::bad_alloc.
void* MapZeroedPages(std::size_t bytes);
// Gives back pages that MapZeroedPages handed out, all bytes of them.
void UnmapPages(void* block, std::size_t bytes) noexcept;

} // namespace psdkvx::zeroed_memory
