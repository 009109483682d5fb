#include "ZeroedAllocator.h"

#include <cstdlib>
#include <sys/mman.h>

namespace psdkvx::zeroed_memory {

namespace {

// From this size on a block is mapped on its own (fresh mappings are zero) and offered
// huge pages; smaller ones come from calloc.
constexpr std::size_t kMappedBlockBytes = std::size_t{2} << 20;

} // namespace

void* Allocate(std::size_t bytes) {
    if (bytes >= kMappedBlockBytes) {
        void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(block, bytes, MADV_HUGEPAGE); // a hint; without it the block still works
#endif
        return block;
    }
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void Release(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes >= kMappedBlockBytes)
        ::munmap(block, bytes);
    else
        std::free(block);
}

} // namespace psdkvx::zeroed_memory
