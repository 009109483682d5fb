// The fault a test may inject into every file written through TAtomicFile (SetWriteFaultAfter
// in AtomicFile.h): the same budget of bytes on every system.
#pragma once

#include <cstddef>

namespace psdkvx {

// How many of count bytes may be written before the injected fault strikes (all of them when
// no fault is set); what is allowed is taken from the budget.
std::size_t WriteFaultAllows(std::size_t count);

} // namespace psdkvx
