/*
 * Turns the command line into TOptions with CLI11, and holds the help text. ParseOptions binds
 * most options straight to their fields; the pattern, extent, scale and settle time go into local
 * variables first and are converted once parsing has succeeded. The result holds either the
 * options with kExitSuccess, or no options and the status to exit with. Help and version text go
 * to out, and usage errors go to err.
 */
#include "Options.h"

#include "commands/NamePattern.h"
#include "version/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

namespace psdkvx {

namespace {

constexpr unsigned kMaxJobs = 256;
// One minute, in milliseconds; --settle takes 10 up to this.
constexpr unsigned kMaxSettleMs = 60000;

const char* const kDescription =
    "Exports each layered PSD or PSB file (RGB or greyscale, 8 or 16 bits per sample) as the\n"
    "desktop program's \"Save KVX\" does: the KVX project file FILE.KVX beside it (or in the\n"
    "folder --output names), then one PNG file per visible layer with pixels, named\n"
    "FILE_<layer>(<left>,<top>).png (or as --names says). Files are handled in order.";

// Printed after the list of options. Its lines are broken by hand, unlike the option descriptions,
// which go through Wrapped.
const char* const kFooter =
    "A file whose layer names repeat (compared without regard to letter case, after spaces,\n"
    "'/', ':', '\\', control characters and the characters no Windows file name takes,\n"
    "'<', '>', '\"', '|', '?' and '*', became '_' as in the PNG file names) is not exported;\n"
    "the repeated names are printed. With --names it is the PNG file names the pattern gives\n"
    "that must not repeat (letter case aside, or as one file on a system that ignores letter\n"
    "case); the layers that would share a file are printed. When the project file exists, the\n"
    "question is asked on a terminal; without a terminal the file is skipped unless --yes is\n"
    "given. A file that cannot be read (not an RGB or greyscale PSD or PSB of 8 or 16 bits per\n"
    "sample, or damaged) gets no output at all; neither does a file whose name does not end in\n"
    ".psd or .psb. A file whose bytes would not change is left as it is.\n"
    "\n"
    "After each exported file a summary line goes to standard output. While a file takes more\n"
    "than a second, a progress line is shown on standard error when that is a terminal.\n"
    "Errors go to standard error as \"FILE: text\". Exit status: 0 when every file was exported\n"
    "(or listed, or found up to date by --check), 1 when any file was not, 2 for a usage error,\n"
    "130 or 143 when interrupted (Ctrl+C, a termination request) outside --watch; --watch ends\n"
    "with 0 when interrupted.";

// Option descriptions wrapped to fit a terminal of 80 columns beside the option names (CLI11
// indents the lines after a line feed).
constexpr std::size_t kDescriptionWidth = 56;

// Fills lines greedily, breaking only at spaces. With 50 characters on the line, a word of 5 still
// fits (50 + 1 + 5 = 56), while one of 6 starts a new line.
std::string Wrapped(const std::string& text) {
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The test for an empty line keeps a word longer than the width from putting a blank line
        // before itself; such a word stands whole on its own line.
        if (!line.empty() && line.size() + 1 + word.size() > kDescriptionWidth) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the space. After the last word this lies beyond the end of the text, which
        // ends the loop.
        start = end + 1;
    }
    // The last line is still pending here and gets no line feed.
    return out + line;
}

} // namespace

TParsedOptions ParseOptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    TOptions options;
    // Starts at the default, which stays when --settle is not given; CLI11 fills a plain number,
    // made a duration after parsing.
    unsigned settleMs = static_cast<unsigned>(kDefaultSettle.count());
    std::string names;
    CLI::App app{std::string(kDescription) + "\n", "psdkvx-export"};
    app.footer(kFooter);
    // 22 columns for the names and 56 for the wrapped descriptions make 78, within a terminal of
    // 80.
    app.get_formatter()->column_width(22);
    CLI::Option* list = app.add_flag(
        "--list", options.list,
        Wrapped("print each layer's grid texts (13 tab-separated columns, headings first; with several "
                "files each table after a line naming its file) instead of exporting; nothing is written"));
    // needs(list) makes --json without --list a usage error.
    CLI::Option* json =
        app.add_flag(
               "--json", options.json,
               Wrapped("with --list, print instead one JSON document that says of each file what the "
                       "report would: each layer's rectangle, PNG file, colour type or why it has none"))
            ->needs(list);
    app.add_flag("--only-layer-info", options.onlyLayerInfo,
                 Wrapped("read layer information only: no images, so no PNG files are written"));
    CLI::Option* optimize = app.add_flag(
        "--optimize", options.optimize,
        Wrapped("after the PNG files are written, start pngout.exe from this program's folder on each "
                "of them (not waited for; a missing optimizer is ignored)"));
    app.add_flag("--yes", options.yes, "replace an existing project file without asking");
    // Only stores the text; the pattern itself is parsed after the command line, where its own
    // error message is printed.
    CLI::Option* namesOption =
        app.add_option("--names", names,
                       Wrapped("name the PNG files by PATTERN, of text and the tokens {doc} {name} {group} "
                               "{path} {index} {left} {top} {width} {height} ({{ and }} for braces); "
                               "'{doc}_{name}({left},{top})' gives the usual names"))
            ->type_name("PATTERN");
    // A check returns an empty string to accept the value, or the error text to refuse it. The
    // other lambdas passed to check below follow the same rule.
    app.add_option("--output", options.exportOptions.OutputFolder,
                   Wrapped("write the project file and the PNG files into the folder DIR (made if missing) "
                           "instead of beside each PSD"))
        ->type_name("DIR")
        ->check([](const std::string& value) { return value.empty() ? "--output needs a folder" : ""; });
    app.add_flag(
        "--as-shown", options.asShown,
        Wrapped("export each layer as the document shows it: layers of hidden groups and layers clipped "
                "to a hidden layer left out; masks, the layer clipped to, fill opacity applied to alpha; "
                "group and clip base opacity in Alpha=; soft transparency kept"));
    // Range refuses 0 as well as more than kMaxJobs. The empty description keeps the range out of
    // the help, where CLI11 would print it beside the type name.
    app.add_option("--jobs", options.jobs,
                   Wrapped("read and write on at most N threads (default: one per processor)"))
        ->type_name("N")
        ->check(CLI::Range(1u, kMaxJobs).description(""));
    app.add_option("--png-depth", options.pngDepth,
                   Wrapped("bits per sample of a 16-bit document's PNG files: 8 (the default, each sample "
                           "the nearest 8-bit value) or 16 (the samples as stored); an 8-bit document's "
                           "PNG files are 8-bit either way"))
        ->type_name("BITS")
        ->check(CLI::IsMember({8u, 16u}).description(""));
    // Not excluded with --check, since the same path is then read instead of written.
    app.add_option("--report", options.report,
                   Wrapped("write a report of the whole run: each file's outcome and each layer's PNG or the "
                           "reason it has none (rewritten after each export under --watch); with --check, "
                           "read the last export's report instead, to name the PNG files it wrote that this "
                           "export would no longer write"))
        ->type_name("FILE.json")
        ->check([](const std::string& value) { return value.empty() ? "--report needs a file name" : ""; });
    // Starts as the name of the default extent. CLI11 does not run the check on an option that is
    // not given, so this name goes unchecked to ParseExtent at the end: ExtentName and ParseExtent
    // must agree on it.
    std::string extent = ExtentName(options.exportOptions.Extent);
    app.add_option(
           "--extent", extent,
           Wrapped("the part of the document each PNG shows: stored (the layer's own rectangle, the "
                   "default), trim (the smallest rectangle holding every pixel that is not fully "
                   "transparent) or canvas (the whole document, the layer at its place); a layer that "
                   "trim or canvas leaves without a visible pixel gets no PNG"))
        ->type_name("WHICH")
        ->check([](const std::string& value) {
            return ParseExtent(value) ? "" : value + " is not stored, trim or canvas";
        });
    app.add_option("--padding", options.exportOptions.Padding,
                   Wrapped("add N transparent pixels on every side of each PNG, in output pixels (0 to 4096, "
                           "default 0)"))
        ->type_name("N")
        ->check(CLI::Range(0u, kMaxPadding).description(""));
    // Like the extent's name, this default skips the check and must be a text that ParseScale
    // accepts.
    std::string scale = "1";
    app.add_option(
           "--scale", scale,
           Wrapped("scale the document down by S, a fraction (3/4) or a decimal (0.75) above 0 and "
                   "at most 1: each PNG pixel is the exact average of the pixels it covers, and every "
                   "layer's place is scaled on one grid (default 1)"))
        ->type_name("S")
        ->check([](const std::string& value) {
            std::string why;
            // The condition runs first, so why is already filled when the message is put together.
            return ParseScale(value, why) ? "" : value + ": " + why;
        });
    CLI::Option* check = app.add_flag(
        "--check", options.check,
        Wrapped("write nothing, but work out every byte the export would write and exit with 0 when "
                "every file is there with exactly those bytes, 1 otherwise, naming each file that is "
                "missing or differs"));
    // CLI11 applies an exclusion both ways, so the order of the two options on the command line
    // does not matter.
    check->excludes(list)->excludes(optimize);
    app.add_flag("--quiet", options.quiet, Wrapped("print errors only: no summary lines, no progress line"));
    CLI::Option* watch = app.add_flag(
        "--watch", options.watch,
        Wrapped("after exporting, keep running and export a file again each time it changes (once it "
                "has been quiet for the settle time), until interrupted; only what changed is encoded"));
    // These two exclusions wait until here because they need the --watch option to exist.
    check->excludes(watch);
    json->excludes(watch);
    app.add_option("--settle", settleMs,
                   Wrapped("with --watch, how long a file must stay unchanged before it is exported again "
                           "(default 500)"))
        ->type_name("MS")
        ->check(CLI::Range(10u, kMaxSettleMs).description(""));
    app.set_version_flag("--version", std::string("psdkvx-export ") + kVersion,
                         "show the program's name and version");
    app.set_help_flag("-h,--help", "show this text");
    // A name without dashes makes this positional, and the vector takes several files. It is not
    // marked as required, so an empty list gets past CLI11 and is answered by the message below.
    app.add_option("FILE.psd", options.files, "the PSD or PSB files to export")->type_name("");

    // CLI11 reads the arguments last to first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    // The help and version exceptions derive from ParseError, so they must be caught before it;
    // otherwise asking for help would end as a usage error.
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
    // Counts the option instead of testing the text, so that an empty pattern that was given still
    // goes to ParseNamePattern and is not taken for no pattern.
    if (namesOption->count() > 0) {
        TParsedNamePattern pattern = ParseNamePattern(names);
        if (!pattern.Pattern) {
            err << "psdkvx-export: --names: " << pattern.Error
                << "\n(psdkvx-export --help lists the options)\n";
            return {std::nullopt, kExitUsage};
        }
        options.exportOptions.Names = std::move(pattern.Pattern);
    }
    options.settle = std::chrono::milliseconds(settleMs);
    // A given depth can only be 8 or 16, so narrowing it to one byte loses nothing.
    options.exportOptions.PngDepth = static_cast<std::uint8_t>(options.pngDepth);
    options.exportOptions.AsShown = options.asShown;
    // Dereferenced without a test: a given value has passed the option's check, and otherwise this
    // is the default's own name. Loosening that check would make this line unsafe.
    options.exportOptions.Extent = *ParseExtent(extent);
    // ParseScale wants a place for its error text. It is not read here, since the check has
    // already reported a scale that does not parse.
    std::string why;
    options.exportOptions.Scale = *ParseScale(scale, why);
    return {options, kExitSuccess};
}

} // namespace psdkvx
