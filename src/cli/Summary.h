// The line the exporter prints after each exported document.
#pragma once

#include "ExportReport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace psdkvx {

// "FILE: wrote PROJECT and 5 PNG files, 2 changed (123,456 bytes); skipped 3 layers (2 hidden,
// 1 group marker); 2 layers show differently in the document (see --report); no longer
// exported: FILE_a(0,0).png", without a line feed. "Changed" counts the PNG files whose bytes
// differ from what was there (the others were left alone); "show differently" the layers with
// a warning; each part after the first is left out when it would count nothing.
// When no file changed (or --check found every file as the export would write it) the line
// says so instead: "FILE: 5 PNG files and PROJECT up to date", followed by the same parts.
std::string SummaryLine(const TDocumentReport& document);

// The last line of a run of several files: "3 files: 2 exported, 1 failed; 41 PNG files,
// 7 changed" (every PNG put in place, also before a save failed). Outcomes no file had are
// left out; so is the PNG part when no file was exported and no PNG written.
std::string TotalsLine(const std::vector<TDocumentReport>& documents);

// The number with a comma between groups of three digits: 123,456.
std::string GroupedNumber(std::uint64_t number);

} // namespace psdkvx
