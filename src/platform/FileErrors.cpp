/*
 * Builds the exception's text from the code and keeps both.
 */
#include "FileErrors.h"

namespace psdkvx {

EInOutError::EInOutError(int code) : EPlatformError(InOutErrorText(code)), code_(code) {}

} // namespace psdkvx
