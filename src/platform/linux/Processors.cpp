// The processors of the calling thread's affinity mask (the process's, for a thread that did
// not change its own): what taskset and a container's CPU set leave it.
#include "platform/Processors.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <thread>

namespace psdkvx {

unsigned ProcessorCount() {
    // The mask is as large as the kernel's processor limit, which may exceed the 1024 of cpu_set_t.
    for (int processors = 1024; processors <= (1 << 22); processors *= 2) {
        cpu_set_t* mask = CPU_ALLOC(processors);
        if (mask == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        const int got = ::sched_getaffinity(0, size, mask);
        const int error = errno;
        const int count = got == 0 ? CPU_COUNT_S(size, mask) : 0;
        CPU_FREE(mask);
        if (got == 0) return std::max(1, count);
        if (error != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace psdkvx
