// Where the running program's file is: Linux tells it through /proc (other systems each have a
// call of their own).
#include "platform/Process.h"

#include <climits>
#include <unistd.h>

namespace psdkvx {

std::string ExecutablePath() {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace psdkvx
