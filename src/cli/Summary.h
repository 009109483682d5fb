// The line the exporter prints after each exported document.
#pragma once

#include "ExportReport.h"

#include <cstdint>
#include <string>

namespace psdkvx {

// "FILE: wrote PROJECT and 5 PNG files, 2 changed (123,456 bytes); skipped 3 layers (2 hidden,
// 1 group marker); 2 layers show differently in the document (see --report); no longer
// exported: FILE_a(0,0).png", without a line feed. "Changed" counts the PNG files whose bytes
// differ from what was there (the others were left alone); "show differently" the layers with
// a warning; each part after the first is left out when it would count nothing.
std::string SummaryLine(const TDocumentReport& document);

// The number with a comma between groups of three digits: 123,456.
std::string GroupedNumber(std::uint64_t number);

} // namespace psdkvx
