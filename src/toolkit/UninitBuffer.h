// Buffers whose bytes are not initialised: every byte of them is written before it is read,
// and a pass of zero-filling would cost as much as the work itself on large rows.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace psdkvx {

// Leaves elements constructed without a value uninitialised.
template <typename T> struct TUninitAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = TUninitAllocator<U>; };
    TUninitAllocator() = default;
    template <typename U> TUninitAllocator(const TUninitAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
};

// A byte buffer that is not zero-filled when it grows.
using TUninitBytes = std::vector<std::uint8_t, TUninitAllocator<std::uint8_t>>;

} // namespace psdkvx
