#include "WriteFault.h"

#include "AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace psdkvx {

namespace {

// Bytes that may still be written before the injected fault; negative: no fault.
std::atomic<std::int64_t> faultBudget{-1};

} // namespace

void SetWriteFaultAfter(std::optional<std::uint64_t> bytes) {
    faultBudget.store(bytes ? static_cast<std::int64_t>(*bytes) : -1);
}

std::size_t WriteFaultAllows(std::size_t count) {
    std::int64_t budget = faultBudget.load();
    while (budget >= 0) {
        const auto take =
            static_cast<std::int64_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(budget)));
        if (faultBudget.compare_exchange_weak(budget, budget - take)) return static_cast<std::size_t>(take);
    }
    return count;
}

} // namespace psdkvx
