#include "platform/ZeroedPages.h"

#include <new>
#include <sys/mman.h>

namespace psdkvx::zeroed_memory {

void* MapZeroedPages(std::size_t bytes) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE); // a hint; without it the block still works
#endif
    return block;
}

void UnmapPages(void* block, std::size_t bytes) noexcept {
    ::munmap(block, bytes);
}

} // namespace psdkvx::zeroed_memory
