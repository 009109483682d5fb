// The errors the reader raises for a file it cannot read.
#pragma once

#include "platform/FileErrors.h"

#include <stdexcept>

namespace psdkvx {

// A file of a kind that is read but cannot be read: damaged, truncated, or beyond the table's
// limits.
class EPSDError : public EFileError {
  public:
    using EFileError::EFileError;
};

// Another program wrote the document's file while its pixels were being read for a save:
// what was read may hold pieces of two versions, so none of it is put in place.
class EDocumentChanged : public std::runtime_error {
  public:
    EDocumentChanged() : std::runtime_error("the file changed while it was being exported") {}
};

} // namespace psdkvx
