// What tests (and fuzzers) use of the toolkit that the programs do not: a sink in memory, and a
// fault injected into the worker pool's thread starts.
#pragma once

#include "toolkit/ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace psdkvx {

// Collects everything in memory; used by tests and fuzzers.
class TMemorySink : public TByteSink {
  public:
    void Write(const std::uint8_t* data, std::size_t count) override {
        bytes.insert(bytes.end(), data, data + count);
    }
    std::vector<std::uint8_t> bytes;
};

// Fault injection for tests: every thread start of the two above after the next `starts` ones
// fails with `error`, as when the system has no more threads or memory to give. nullopt
// switches the fault off.
void SetThreadStartFaultAfter(std::optional<unsigned> starts, std::exception_ptr error);

} // namespace psdkvx
