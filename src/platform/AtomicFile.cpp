// What TAtomicFile does alike on every system: the write buffer, and the fault tests may inject.
// Each system's file gives the primitives: creating, writing all bytes, closing and replacing.
#include "platform/AtomicFile.h"

#include "platform/TestHooks.h"
#include "platform/Tuning.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace psdkvx {

namespace {

// Bytes that may still be written before the injected fault; negative: no fault.
std::atomic<std::int64_t> faultBudget{-1};

// How many of count bytes may be written before the injected fault strikes (all of them when
// no fault is set); what is allowed is taken from the budget.
std::size_t WriteFaultAllows(std::size_t count) {
    std::int64_t budget = faultBudget.load();
    while (budget >= 0) {
        const auto take =
            static_cast<std::int64_t>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(budget)));
        if (faultBudget.compare_exchange_weak(budget, budget - take)) return static_cast<std::size_t>(take);
    }
    return count;
}

} // namespace

void SetWriteFaultAfter(std::optional<std::uint64_t> bytes) {
    faultBudget.store(bytes ? static_cast<std::int64_t>(*bytes) : -1);
}

void TAtomicFile::Write(const std::uint8_t* data, std::size_t count) {
    CheckWritable();
    if (buffer_.size() + count > kFileWriteBufferBytes) FlushBuffer();
    if (count >= kFileWriteBufferBytes) {
        buffer_.assign(data, data + count);
        FlushBuffer();
        return;
    }
    buffer_.insert(buffer_.end(), data, data + count);
}

void TAtomicFile::FlushBuffer() {
    const std::size_t allowed = WriteFaultAllows(buffer_.size());
    WriteAll(buffer_.data(), allowed);
    if (allowed < buffer_.size()) ThrowDiskFull();
    buffer_.clear();
}

} // namespace psdkvx
