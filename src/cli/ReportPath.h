// Whether the report would take the place of a file the run reads or writes. The report is
// written over whatever its path names, so a report path that names a document given would
// destroy it, and one that names a project file or a PNG file would destroy an export.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

// What writing the report at `report` would replace of a run over `files`, in words that name
// it: one of the documents, the project file of one, or a PNG file one may have; nothing when
// it is none of them. Asked before anything is read or written: a file is the same as another
// when it is the same file now (another spelling, a link) or the same name in the same folder
// (a file not there yet). A document's PNG names are not known before it is read, so any name
// its PNG files can have (BASE_*.png beside it, or in outputFolder when that is given; any
// *.png there when the names come from a pattern) counts as one.
std::optional<std::string> ReportWouldReplace(const std::string& report,
                                              const std::vector<std::string>& files,
                                              const std::string& outputFolder = {},
                                              bool patternNames = false);

} // namespace psdkvx
