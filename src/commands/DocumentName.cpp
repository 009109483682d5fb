/*
 * Judges a path by its extension alone, without opening the file, and builds the error that pairs
 * a refused path with the reason.
 */
#include "DocumentName.h"

#include "platform/Paths.h"

namespace psdkvx {

bool IsDocumentName(const std::string& path) {
    return HasExtension(path, ".psd") || HasExtension(path, ".psb");
}

ENotADocumentName::ENotADocumentName(const std::string& path)
    : EFileError(path,
                 "the file name does not end in .psd or .psb, and the files a save writes are named after "
                 "the "
                 "name without it") {}

} // namespace psdkvx
