// A file's modification time from stat, in nanoseconds. POSIX names the member st_mtim; macOS
// names it st_mtimespec; a system with neither gives whole seconds alone.
#pragma once

#include <cstdint>

namespace psdkvx {

template <class TStat> std::int64_t ModifiedNanoseconds(const TStat& info) {
    if constexpr (requires { info.st_mtim.tv_nsec; })
        return std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    else if constexpr (requires { info.st_mtimespec.tv_nsec; })
        return std::int64_t{info.st_mtimespec.tv_sec} * 1000000000 + info.st_mtimespec.tv_nsec;
    else
        return std::int64_t{info.st_mtime} * 1000000000;
}

} // namespace psdkvx
