#include "FileErrors.h"

namespace psdkvx {

EInOutError::EInOutError(int code, const std::string& path)
    : EPlatformError(path.empty() ? InOutErrorText(code) : path + ": " + InOutErrorText(code)), code_(code),
      path_(path) {}

} // namespace psdkvx
