// POSIX has no affinity mask: every processor the system has online.
#include "platform/Processors.h"

#include <algorithm>
#include <thread>

namespace psdkvx {

unsigned ProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace psdkvx
