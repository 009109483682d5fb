#include "ReadAhead.h"

namespace psdkvx {

void HintReadAhead(int, std::uint64_t, std::uint64_t) {
    // No hint: the system reads ahead as it sees the reads come.
}

} // namespace psdkvx
