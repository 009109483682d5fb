/*
 * Answers each request with nothing done: descriptors of -1, or false with errno ENOTSUP.
 */
#include "UnnamedFile.h"

#include <cerrno>

namespace psdkvx {

TUnnamedFile OpenUnnamedFile(const std::string&) {
    return {};
}

bool NameUnnamedFile(int, const std::string&) {
    errno = ENOTSUP;
    return false;
}

int HoldReplacedFile(const std::string&) {
    return -1;
}

} // namespace psdkvx
