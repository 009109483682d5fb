// psdkvx-export's options: each described once, parsed by CLI11, which also gives --help.
#pragma once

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
    bool asShown = false; // each layer as the document shows it (masks, clipping, hidden groups, ...)
    unsigned jobs = 0;    // one per processor
    std::chrono::milliseconds settle = kDefaultSettle;
    std::string report; // the JSON report's path; none when empty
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
