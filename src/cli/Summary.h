// The line the exporter prints after each exported document.
#pragma once

#include "ExportReport.h"

#include <cstdint>
#include <string>

namespace psdkvx {

// "FILE: wrote PROJECT and 5 PNG files (123,456 bytes); skipped 3 layers (2 hidden, 1 group
// marker)", without a line feed. The skipped part is left out when no layer was skipped.
std::string SummaryLine(const TDocumentReport& document);

// The number with a comma between groups of three digits: 123,456.
std::string GroupedNumber(std::uint64_t number);

} // namespace psdkvx
