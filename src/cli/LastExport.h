// What the last export wrote, as its report (--report) tells: for --check --report, which names
// the PNG files that export wrote and this one would no longer write. The report is a file from
// outside like any other: what cannot be read as one is an error naming it.
#pragma once

#include "psd/PSDErrors.h"

#include <string>
#include <vector>

namespace psdkvx {

// The file is no report of this program that can be read.
class EReportUnreadable : public EFileError {
  public:
    EReportUnreadable(const std::string& path, const std::string& why);
};

class TLastExport {
  public:
    // Reads the report at path. Throws EFOpenError, EReportUnreadable.
    static TLastExport Read(const std::string& path);

    // The paths of the PNG files the report says were written for the document whose project
    // file is projectFile (the same path, or the same file under another spelling).
    std::vector<std::string> PngsOf(const std::string& projectFile) const;

  private:
    struct TDocumentPngs {
        std::string projectFile;
        std::vector<std::string> pngs; // beside the project file
    };
    std::vector<TDocumentPngs> documents_;
};

// Whether two paths name one file: the same text, or both there and one file.
bool SameFile(const std::string& a, const std::string& b);

} // namespace psdkvx
