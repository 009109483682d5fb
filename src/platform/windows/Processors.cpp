// The processors of the process's affinity mask: what start /affinity or a job object leaves it.
#include "platform/Processors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>
#include <windows.h>

namespace psdkvx {

unsigned ProcessorCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    // Both masks are 0 when the process's threads span processor groups (more than 64
    // processors): the mask then says nothing, and every processor counts.
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace psdkvx
