// psdkvx-export: the "Load PSD" and "Save KVX" commands for batch use, one PSD file after another.
#include "ExportReport.h"
#include "Summary.h"
#include "TerminalProgress.h"
#include "Text.h"
#include "commands/Document.h"
#include "commands/GridTexts.h"
#include "commands/LoadCommand.h"
#include "commands/NameRules.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "platform/Console.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/ProgramStart.h"
#include "psd/PSDUnit.h"
#include "version/Version.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace psdkvx;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: psdkvx-export [--list] [--only-layer-info] [--optimize] [--yes] [--jobs N]\n"
    "                     [--report FILE.json] [--quiet] FILE.psd...\n"
    "\n"
    "Exports each layered PSD file (version 1, RGB, 8 bits per sample) as the desktop program's\n"
    "\"Save KVX\" does: the KVX project file FILE.KVX beside it, then one PNG file per visible\n"
    "layer with pixels, named FILE_<layer>(<left>,<top>).png. Files are handled in order.\n"
    "\n"
    "  --list             print each layer's grid texts (13 tab-separated columns, headings\n"
    "                     first) instead of exporting; nothing is written\n"
    "  --only-layer-info  read layer information only: no images, so no PNG files are written\n"
    "  --optimize         after the PNG files are written, start pngout.exe from this program's\n"
    "                     folder on each of them (not waited for; a missing optimizer is ignored)\n"
    "  --yes              replace an existing project file without asking\n"
    "  --jobs N           read and write on at most N threads (default: one per processor)\n"
    "  --report FILE.json write a report of the whole run: each file's outcome and each\n"
    "                     layer's PNG or the reason it has none\n"
    "  --quiet            print errors only: no summary lines, no progress line\n"
    "  --help             show this text\n"
    "  --version          show the program's name and version\n"
    "\n"
    "A file whose layer names repeat (compared without regard to letter case, after spaces,\n"
    "'/', ':', '\\' and control characters became '_') is not exported; the repeated names are\n"
    "printed. When the project file exists, the question is asked on a terminal; without a\n"
    "terminal the file is skipped unless --yes is given. A file that cannot be read (not a\n"
    "version-1 RGB 8-bit PSD, or damaged) gets no output at all; neither does a file whose\n"
    "name does not end in .psd.\n"
    "\n"
    "After each exported file a summary line goes to standard output. While a file takes more\n"
    "than a second, a progress line is shown on standard error when that is a terminal.\n"
    "Errors go to standard error as \"FILE: text\". Exit status: 0 when every file was exported\n"
    "(or listed), 1 when any file was not, 2 for a usage error.\n";

struct TOptions {
    bool list = false;
    bool onlyLayerInfo = false;
    bool optimize = false;
    bool yes = false;
    unsigned jobs = 0; // one per processor
    bool quiet = false;
    std::string report; // the JSON report's path; none when empty
    std::vector<std::string> files;
};

constexpr unsigned kMaxJobs = 256;

bool ParseJobs(const std::string& text, unsigned& jobs) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    if (value < 1 || value > kMaxJobs) return false;
    jobs = value;
    return true;
}

void Report(const std::string& file, const std::string& text) {
    std::cerr << file << ": " << text << '\n';
}

// The reader's texts already name the file; name it once, with the path as given.
std::string ErrorText(const std::string& file, std::string text) {
    const std::string name = ExtractFileName(file);
    for (const std::string& prefix : {file + ":", name + ":"}) {
        if (prefix.size() > 1 && text.rfind(prefix, 0) == 0) {
            text.erase(0, prefix.size());
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            break;
        }
    }
    return text;
}

std::string WithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
    return out;
}

// The repeated-names message as the window gives it, with line feeds, its names as text (bytes
// that are not UTF-8 as U+FFFD, an empty name as "(no name)").
std::string RepeatedNamesText(const TDocument& document, const std::vector<int>& repeatedLayers) {
    std::string names;
    for (int r : repeatedLayers)
        names += NameForMessage(document.Layers[r].Name) + ",";
    return WithLineFeeds(DuplicateNamesMessage(names));
}

bool AskOverwrite(const std::string& projectFile) {
    std::cerr << projectFile << ": " << kConfirmOverwriteText << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        std::cerr << '\n';
        return false;
    }
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

void PrintRow(const TGridRow& row) {
    for (int c = 0; c < kPreviewColumn; ++c) {
        if (c > 0) std::cout << '\t';
        std::cout << row[static_cast<std::size_t>(c)];
    }
    std::cout << '\n';
}

void Refuse(const std::string& file, const std::string& why, TDocumentReport& report) {
    report.Outcome = TDocumentOutcome::Refused;
    report.Text = why;
    Report(file, why + "; nothing written");
}

// Loads, then lists or exports one file, telling the report what became of it. True when
// the file was listed or exported.
bool ProcessFile(const std::string& file, const TOptions& options, TDocumentReport& report,
                 TTerminalProgress& progress) {
    // The output names drop the last four characters of the PSD's name, whatever they are;
    // for any other name they would lose part of the name or folder.
    if (!HasExtension(file, ".psd")) {
        Refuse(file, "the file name does not end in .psd", report);
        return false;
    }
    auto document = std::make_unique<TDocument>();
    TLoadResult loaded;
    {
        TProgressShown shown(progress);
        loaded = LoadDocument(
            *document, file,
            {.OnlyLayerInfo = options.onlyLayerInfo, .Pixels = TPixels::OnDemand, .Jobs = options.jobs});
    }
    switch (loaded.Outcome) {
    case TLoadOutcome::Refused:
        Refuse(file, loaded.Refusal, report);
        return false;
    case TLoadOutcome::CannotOpen:
    case TLoadOutcome::Failed:
        std::rethrow_exception(loaded.Error);
    case TLoadOutcome::Stopped:
    case TLoadOutcome::Loaded:
        break;
    }
    report.Loaded = true;
    report.ProjectFile = ProjectFileName(document->FileName);
    report.Layers = DescribeLayers(*document);

    if (options.list) {
        report.Outcome = TDocumentOutcome::Listed;
        if (!loaded.RepeatedLayers.empty()) Report(file, RepeatedNamesText(*document, loaded.RepeatedLayers));
        PrintRow(GridHeadings());
        for (const TPSDLayerRecord& record : document->Records())
            PrintRow(GridRowTexts(record));
        return true;
    }
    if (!loaded.RepeatedLayers.empty()) {
        report.Outcome = TDocumentOutcome::RepeatedNames;
        report.RepeatedLayers = loaded.RepeatedLayers;
        Report(file, RepeatedNamesText(*document, loaded.RepeatedLayers) + "\nnothing written");
        return false;
    }

    const std::string projectFile = ProjectFileName(document->FileName);
    if (!options.yes && ProjectFileExists(*document)) {
        bool yes = false;
        const bool terminal = IsTerminal(TStandardStream::Input);
        if (terminal) {
            progress.Show(false);
            yes = AskOverwrite(projectFile);
            progress.Show(true);
        }
        if (!yes) {
            report.Outcome = TDocumentOutcome::ProjectFileExists;
            report.Text = terminal ? projectFile + " kept on request"
                                   : projectFile + " exists and there is no terminal to ask";
            if (terminal)
                Report(file, projectFile + " kept; nothing written");
            else
                Report(file,
                       projectFile + " exists and there is no terminal to ask; skipped (--yes replaces it)");
            return false;
        }
    }

    TSaveOptions save;
    save.Optimize = options.optimize;
    save.Jobs = options.jobs;
    save.PngWritten = [&](const TPngWritten& png) {
        MarkWritten(report.Layers, png);
        progress.PngWritten(png.Bytes);
    };
    TSaveResult saved;
    {
        TProgressShown shown(progress);
        progress.BeginWriting(ExportedLayers(*document).size());
        saved = SaveDocument(*document, save);
    }
    if (saved.Outcome == TSaveOutcome::Failed) std::rethrow_exception(saved.Error);

    report.Outcome = TDocumentOutcome::Exported;
    if (!options.quiet) std::cout << SummaryLine(report) << std::endl;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    PrepareBatchProgram();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);

    TOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--list")
                options.list = true;
            else if (arg == "--only-layer-info")
                options.onlyLayerInfo = true;
            else if (arg == "--optimize")
                options.optimize = true;
            else if (arg == "--yes")
                options.yes = true;
            else if (arg == "--quiet")
                options.quiet = true;
            else if (arg == "--report" || arg.rfind("--report=", 0) == 0) {
                if (arg == "--report") {
                    if (i + 1 < arguments.size()) options.report = arguments[++i];
                } else {
                    options.report = arg.substr(9);
                }
                if (options.report.empty()) {
                    std::cerr << "psdkvx-export: --report needs a file name\n" << kUsage;
                    return kExitUsage;
                }
            } else if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
                std::string value;
                if (arg == "--jobs") {
                    if (i + 1 < arguments.size()) value = arguments[++i];
                } else {
                    value = arg.substr(7);
                }
                if (!ParseJobs(value, options.jobs)) {
                    std::cerr << "psdkvx-export: --jobs needs a number from 1 to " << kMaxJobs << "\n"
                              << kUsage;
                    return kExitUsage;
                }
            } else if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            } else if (arg == "--version") {
                std::cout << "psdkvx-export " << kVersion << '\n';
                return 0;
            } else if (arg == "--")
                optionsEnded = true;
            else {
                std::cerr << "psdkvx-export: unknown option " << arg << "\n" << kUsage;
                return kExitUsage;
            }
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.files.empty()) {
        std::cerr << "psdkvx-export: no PSD file given\n" << kUsage;
        return kExitUsage;
    }

    // A report that could not be written at the end would cost the whole run: find out first.
    if (!options.report.empty()) {
        try {
            CheckReportWritable(options.report);
        } catch (const std::exception& e) {
            Report(options.report, ErrorText(options.report, e.what()));
            return kExitFailure;
        }
    }

    TTerminalProgress progress(!options.quiet);
    std::vector<TDocumentReport> documents;
    documents.reserve(options.files.size());
    bool allDone = true;
    for (const std::string& file : options.files) {
        TDocumentReport& document = documents.emplace_back();
        document.File = file;
        progress.BeginFile(ExtractFileName(file));
        std::optional<std::string> error;
        try {
            if (!ProcessFile(file, options, document, progress)) allDone = false;
        } catch (const std::bad_alloc&) {
            error = "not enough memory to read or export this file";
        } catch (const std::exception& e) {
            error = ErrorText(file, e.what());
        }
        if (error) {
            document.Outcome = TDocumentOutcome::Failed;
            document.Text = *error;
            Report(file, *error);
            allDone = false;
        }
    }

    if (!options.report.empty()) {
        try {
            WriteReport(options.report, documents);
        } catch (const std::exception& e) {
            Report(options.report, ErrorText(options.report, e.what()));
            allDone = false;
        }
    }
    return allDone ? 0 : kExitFailure;
}
