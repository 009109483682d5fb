/*
 * Asks the kernel to start loading a file range; the result is ignored, being only advice.
 */
#include "platform/posix/ReadAhead.h"

#include <fcntl.h>

namespace psdkvx {

void HintReadAhead(int fd, std::uint64_t offset, std::uint64_t count) {
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(count), POSIX_FADV_WILLNEED);
}

} // namespace psdkvx
