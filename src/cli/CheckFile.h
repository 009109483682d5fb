// --check for one document: what its export would write compared with the files there, each
// file that is missing or differs named on standard error (and, given the last export's report,
// each PNG that export wrote that this one would no longer write); the document is then up to
// date or out of date. Writes nothing.
#pragma once

#include "ExportFile.h"
#include "commands/Document.h"
#include "commands/ExportPlan.h"
#include "psd/ByteSource.h"

#include <string>

namespace psdkvx {

TExportResult CheckFile(const std::string& file, const TDocument& document, const TExportPlan& plan,
                        const TExportSettings& settings, TDocumentReport& report, const TByteSource* source);

} // namespace psdkvx
