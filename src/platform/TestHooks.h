// What tests use of the platform that the programs do not: a fault injected into every file
// written, beside the toolkit's hooks.
#pragma once

#include "toolkit/TestHooks.h"

#include <cstdint>
#include <optional>

namespace psdkvx {

// Fault injection for tests: every file written through TAtomicFile fails with "Disk full"
// once `bytes` more bytes have gone to disk in this process (the bytes before the fault are
// really written). nullopt switches the fault off.
void SetWriteFaultAfter(std::optional<std::uint64_t> bytes);

} // namespace psdkvx
