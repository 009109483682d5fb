// The one rule a document's file name follows, for the window, a drop and the exporter alike.
#pragma once

#include "platform/FileErrors.h"

#include <string>

namespace psdkvx {

// Whether path may be loaded as a document: its name ends in ".psd" or ".psb" (letter case
// aside). Every file a save writes is named after the document's name without its last four
// characters, which for any other name would cut off part of the name or of its folder.
bool IsDocumentName(const std::string& path);

// The refusal of a path that is no document name: "PATH: the file name does not end in .psd or
// .psb, and the files a save writes are named after the name without it".
class ENotADocumentName : public EFileError {
  public:
    explicit ENotADocumentName(const std::string& path);
};

} // namespace psdkvx
