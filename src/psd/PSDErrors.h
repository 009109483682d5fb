// The error the reader raises for a file it cannot read.
#pragma once

#include <stdexcept>
#include <string>

namespace psdkvx {

// An error about one file: the file and what is wrong, kept apart so that whoever shows it can
// name the file as it does (ErrorText). what() is "<file>: <fact>".
class EFileError : public std::runtime_error {
  public:
    EFileError(const std::string& file, const std::string& fact)
        : std::runtime_error(file + ": " + fact), file_(file), fact_(fact) {}
    const std::string& File() const { return file_; }
    const std::string& Fact() const { return fact_; }

  private:
    std::string file_;
    std::string fact_;
};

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
