#include "platform/ZeroedPages.h"

#include <new>
#include <windows.h>

namespace psdkvx::zeroed_memory {

// Committed pages are zero, and are given memory only when first touched, as on other systems.
void* MapZeroedPages(std::size_t bytes) {
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void UnmapPages(void* block, std::size_t) noexcept {
    ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace psdkvx::zeroed_memory
