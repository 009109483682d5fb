// Telling the system which part of an open file will be read soon, where it takes such a hint
// (Linux's posix_fadvise); elsewhere the reads go without it.
#pragma once

#include <cstdint>

namespace psdkvx {

void HintReadAhead(int fd, std::uint64_t offset, std::uint64_t count);

} // namespace psdkvx
