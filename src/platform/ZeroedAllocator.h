// An allocator for sample buffers that are sized once: the memory it hands out is already
// zero, so value-initialising elements costs nothing. Big blocks are mapped on their own and
// small ones cut from shared regions, all offered huge pages where the system allows them: a
// layer image, or the many small images of a document, then cost one page fault per 2 MiB
// instead of one per 4 KiB, and no pass of zero-filling.
//
// Because construction without a value writes nothing, a vector using it must not shrink
// and grow again within its capacity (the regrown elements would keep their old bytes).
#pragma once

#include <cstddef>
#include <new>

namespace psdkvx {

namespace zeroed_memory {
void* Allocate(std::size_t bytes); // zero-filled; throws std::bad_alloc
void Release(void* block, std::size_t bytes) noexcept;
} // namespace zeroed_memory

template <typename T> class TZeroedAllocator {
  public:
    using value_type = T;

    TZeroedAllocator() = default;
    template <typename U> TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(zeroed_memory::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { zeroed_memory::Release(p, n * sizeof(T)); }

    // The memory is zero already: value-initialisation leaves it alone.
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }

    template <typename U> bool operator==(const TZeroedAllocator<U>&) const noexcept { return true; }
};

} // namespace psdkvx
