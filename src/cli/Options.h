// psdkvx-export's options: each described once, parsed by CLI11, which also gives --help.
#pragma once

#include "commands/ExportOptions.h"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1; // some file was not exported
inline constexpr int kExitUsage = 2;   // the command line was wrong

// How long a watched file must stay quiet before it is exported again, unless --settle says.
inline constexpr std::chrono::milliseconds kDefaultSettle{500};

struct TOptions {
    bool list = false;
    bool onlyLayerInfo = false;
    bool optimize = false;
    bool yes = false;
    bool quiet = false;
    bool watch = false;
    bool check = false;    // compare with what an export would write; write nothing
    bool json = false;     // --list as one JSON document
    bool asShown = false;  // each layer as the document shows it (masks, clipping, hidden groups, ...)
    unsigned jobs = 0;     // one per processor
    unsigned pngDepth = 8; // --png-depth: bits per sample of a 16-bit document's PNGs (8 or 16)
    std::chrono::milliseconds settle = kDefaultSettle;
    // The JSON report's path; none when empty. With --check the last export's report, read.
    std::string report;
    // How each PNG is shaped and named, and where it goes: extent, scale, padding, the names'
    // pattern, the output folder.
    TExportOptions exportOptions;
    std::vector<std::string> files;
};

// The options, or the exit status when the run ends here: --help and --version print to out
// (status 0), a wrong command line says why on err (status 2).
struct TParsedOptions {
    std::optional<TOptions> options;
    int exitStatus = kExitSuccess;
};
TParsedOptions ParseOptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace psdkvx
