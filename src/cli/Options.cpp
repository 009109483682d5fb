#include "Options.h"

#include "version/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace psdkvx {

namespace {

constexpr unsigned kMaxJobs = 256;
constexpr unsigned kMaxSettleMs = 60000;

const char* const kDescription =
    "Exports each layered PSD file (version 1, RGB, 8 bits per sample) as the desktop program's\n"
    "\"Save KVX\" does: the KVX project file FILE.KVX beside it, then one PNG file per visible\n"
    "layer with pixels, named FILE_<layer>(<left>,<top>).png. Files are handled in order.";

const char* const kFooter =
    "A file whose layer names repeat (compared without regard to letter case, after spaces,\n"
    "'/', ':', '\\', control characters and the characters no Windows file name takes,\n"
    "'<', '>', '\"', '|', '?' and '*', became '_' as in the PNG file names) is not exported;\n"
    "the repeated names are printed. When the project file exists, the question is asked on a\n"
    "terminal; without a terminal the file is skipped unless --yes is given. A file that\n"
    "cannot be read (not a version-1 RGB 8-bit PSD, or damaged) gets no output at all; neither\n"
    "does a file whose name does not end in .psd. A file whose bytes would not change is left\n"
    "as it is.\n"
    "\n"
    "After each exported file a summary line goes to standard output. While a file takes more\n"
    "than a second, a progress line is shown on standard error when that is a terminal.\n"
    "Errors go to standard error as \"FILE: text\". Exit status: 0 when every file was exported\n"
    "(or listed), 1 when any file was not, 2 for a usage error, 130 or 143 when interrupted\n"
    "(Ctrl+C, a termination request) outside --watch; --watch ends with 0 when interrupted.";

// Option descriptions wrapped to fit a terminal of 80 columns beside the option names (CLI11
// indents the lines after a line feed).
constexpr std::size_t kDescriptionWidth = 56;

std::string Wrapped(const std::string& text) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > kDescriptionWidth) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + line;
}

} // namespace

TParsedOptions ParseOptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    TOptions options;
    unsigned settleMs = static_cast<unsigned>(kDefaultSettle.count());
    CLI::App app{std::string(kDescription) + "\n", "psdkvx-export"};
    app.footer(kFooter);
    app.get_formatter()->column_width(22);
    app.add_flag(
        "--list", options.list,
        Wrapped("print each layer's grid texts (13 tab-separated columns, headings first) instead of "
                "exporting; nothing is written"));
    app.add_flag("--only-layer-info", options.onlyLayerInfo,
                 Wrapped("read layer information only: no images, so no PNG files are written"));
    app.add_flag(
        "--optimize", options.optimize,
        Wrapped("after the PNG files are written, start pngout.exe from this program's folder on each "
                "of them (not waited for; a missing optimizer is ignored)"));
    app.add_flag("--yes", options.yes, "replace an existing project file without asking");
    app.add_flag(
        "--as-shown", options.asShown,
        Wrapped("export each layer as the document shows it: layers of hidden groups and layers clipped "
                "to a hidden layer left out; masks, the layer clipped to, fill opacity applied to alpha; "
                "group and clip base opacity in Alpha=; soft transparency kept"));
    app.add_option("--jobs", options.jobs,
                   Wrapped("read and write on at most N threads (default: one per processor)"))
        ->type_name("N")
        ->check(CLI::Range(1u, kMaxJobs).description(""));
    app.add_option("--report", options.report,
                   Wrapped("write a report of the whole run: each file's outcome and each layer's PNG or the "
                           "reason it has none (rewritten after each export under --watch)"))
        ->type_name("FILE.json")
        ->check([](const std::string& value) { return value.empty() ? "--report needs a file name" : ""; });
    app.add_flag("--quiet", options.quiet, Wrapped("print errors only: no summary lines, no progress line"));
    app.add_flag(
        "--watch", options.watch,
        Wrapped("after exporting, keep running and export a file again each time it changes (once it "
                "has been quiet for the settle time), until interrupted; only what changed is encoded"));
    app.add_option("--settle", settleMs,
                   Wrapped("with --watch, how long a file must stay unchanged before it is exported again "
                           "(default 500)"))
        ->type_name("MS")
        ->check(CLI::Range(10u, kMaxSettleMs).description(""));
    app.set_version_flag("--version", std::string("psdkvx-export ") + kVersion,
                         "show the program's name and version");
    app.set_help_flag("-h,--help", "show this text");
    app.add_option("FILE.psd", options.files, "the PSD files to export")->type_name("");

    // CLI11 reads the arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return {std::nullopt, kExitSuccess};
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return {std::nullopt, kExitSuccess};
    } catch (const CLI::ParseError& error) {
        err << "psdkvx-export: " << error.what() << "\n(psdkvx-export --help lists the options)\n";
        return {std::nullopt, kExitUsage};
    }
    if (options.files.empty()) {
        err << "psdkvx-export: no PSD file given\n(psdkvx-export --help lists the options)\n";
        return {std::nullopt, kExitUsage};
    }
    options.settle = std::chrono::milliseconds(settleMs);
    return {options, kExitSuccess};
}

} // namespace psdkvx
