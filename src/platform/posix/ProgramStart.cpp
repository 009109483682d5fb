#include "platform/ProgramStart.h"

#include <clocale>
#include <malloc.h>

namespace psdkvx {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void PrepareBatchProgram() {
    std::setlocale(LC_ALL, "");
    // Each layer's compressor and buffers are freed when its PNG is written and the next
    // layer's are much the same: memory kept by the heap is reused at once, memory given back
    // to the system comes back at a page fault per 4 KiB.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

} // namespace psdkvx
