/*
 * Builds the texts of the file errors: every constructor ends in the three-argument EFileError,
 * which stores path and fact apart from the what() text.
 */
#include "FileErrors.h"

namespace psdkvx {

EFileError::EFileError(const std::string& path, const std::string& fact)
    : EFileError(path, fact, path.empty() ? fact : path + ": " + fact) {}

EFileError::EFileError(const std::string& path, const std::string& fact, const std::string& text)
    : EPlatformError(text), path_(path), fact_(fact) {}

// The fact is left out of what(), so only Fact() tells why the open failed.
EFOpenError::EFOpenError(const std::string& path, const std::string& fact)
    : EFileError(path, fact, "Cannot open file " + path) {}

EFCreateError::EFCreateError(const std::string& path, const std::string& fact)
    : EFileError(path, fact, "Cannot create file " + path) {}

EInOutError::EInOutError(int code, const std::string& path)
    : EFileError(path, InOutErrorText(code)), code_(code) {}

} // namespace psdkvx
