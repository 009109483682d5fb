// psdkvx-export: the "Load PSD" and "Save KVX" commands for batch use, one PSD file after
// another, and with --watch again each time a file changes.
#include "ExportFile.h"
#include "ExportReport.h"
#include "LastExport.h"
#include "Messages.h"
#include "Options.h"
#include "ReportPath.h"
#include "Summary.h"
#include "TerminalProgress.h"
#include "Text.h"
#include "Watch.h"
#include "commands/DocumentName.h"
#include "commands/ErrorText.h"
#include "commands/ProjectFile.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"
#include "platform/ProgramStart.h"
#include "platform/TextCompare.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace psdkvx;

namespace {

// Writes the report when one was asked for; false when it could not be written (said). Under
// --check the report is the last export's, read and never written.
bool WriteReportIfAsked(const TOptions& options, const std::vector<TDocumentReport>& documents) {
    if (options.report.empty() || options.check) return true;
    try {
        WriteReport(options.report, documents, options.exportOptions);
        return true;
    } catch (const std::exception&) {
        Say(options.report, ErrorText(std::current_exception(), TShownBy::Exporter, options.report));
        return false;
    }
}

// Started without arguments in a window of its own (double-clicked on Windows): the window would
// close before anyone could read the usage, so it says what the program is and waits.
int ExplainAndWait() {
    std::cout << "psdkvx-export exports layered PSD files as PNG files and a KVX project file.\n"
                 "It is a command-line program: open a command prompt in this folder and run,\n"
                 "for example,\n"
                 "\n"
                 "    psdkvx-export.exe --yes \"D:\\Art\\Poster.psd\"\n"
                 "\n"
                 "or drop PSD files onto psdkvx-export.exe. psdkvx-export.exe --help lists the\n"
                 "options; README.txt beside it tells more.\n"
                 "\n"
                 "Press Enter to close this window."
              << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return kExitUsage;
}

// With --output every PSD writes its project file into one folder: two PSDs of one name (in two
// folders) would write the same one, letter case aside or on a system that ignores it. Said
// before anything is read; false when it is so.
bool ProjectFilesApart(const TOptions& options) {
    const std::string& folder = options.exportOptions.OutputFolder;
    if (folder.empty() || options.list) return true;
    bool apart = true;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        const std::string name = ProjectFileName(ExtractFileName(options.files[i]));
        if (!IsDocumentName(options.files[i])) continue; // refused by its name anyway
        for (std::size_t j = 0; j < i; ++j) {
            const std::string earlier = ProjectFileName(ExtractFileName(options.files[j]));
            if (!IsDocumentName(options.files[j]) || SameFile(options.files[i], options.files[j])) continue;
            if (AnsiSameTextKey(name) != AnsiSameTextKey(earlier) &&
                FileSystemCaseKey(name) != FileSystemCaseKey(earlier))
                continue;
            std::cerr << "psdkvx-export: " << AsText(options.files[j]) << " and " << AsText(options.files[i])
                      << " would both write " << AsText(JoinPath(folder, earlier)) << "; nothing written"
                      << std::endl;
            apart = false;
            break;
        }
    }
    return apart;
}

} // namespace

int main(int argc, char** argv) {
    PrepareBatchProgram();
    CatchInterrupts();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (arguments.empty() && HasConsoleOfItsOwn()) return ExplainAndWait();
    const TParsedOptions parsed = ParseOptions(arguments, std::cout, std::cerr);
    if (!parsed.options) return parsed.exitStatus;
    const TOptions& options = *parsed.options;

    if (!ProjectFilesApart(options)) return kExitUsage;
    // --check --report: the PNG files the last export wrote.
    std::optional<TLastExport> lastExport;
    if (options.check && !options.report.empty()) {
        try {
            lastExport = TLastExport::Read(options.report);
        } catch (const std::exception&) {
            Say(options.report, ErrorText(std::current_exception(), TShownBy::Exporter, options.report));
            return kExitFailure;
        }
    }
    if (!options.report.empty() && !options.check) {
        // A report written over a document, or over what an export writes, would destroy it.
        if (const std::optional<std::string> replaced =
                ReportWouldReplace(options.report, options.files, options.exportOptions.OutputFolder,
                                   options.exportOptions.Names.has_value())) {
            Say(options.report, "the report would replace " + *replaced + "; nothing was read or written");
            return kExitUsage;
        }
        // A report that could not be written at the end would cost the whole run: find out first.
        try {
            CheckReportWritable(options.report);
        } catch (const std::exception&) {
            Say(options.report, ErrorText(std::current_exception(), TShownBy::Exporter, options.report));
            return kExitFailure;
        }
    }

    // Watching starts before the first exports: a save made while they run is seen.
    std::unique_ptr<TFileWatch> watch = options.watch ? std::make_unique<TFileWatch>(options) : nullptr;
    TTerminalProgress progress(!options.quiet);
    std::vector<TDocumentReport> documents(options.files.size());
    TExportMemory forgetful(false); // without --watch nothing is remembered
    bool allDone = true;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        const std::string& file = options.files[i];
        if (Interrupted()) {
            documents[i].File = file;
            documents[i].Outcome = TDocumentOutcome::Stopped;
            continue;
        }
        progress.BeginFile(ExtractFileName(file));
        const TExportResult result =
            ExportFile(file,
                       {options, progress, [] { return Interrupted(); }, watch ? watch->Memory(i) : forgetful,
                        lastExport ? &*lastExport : nullptr},
                       documents[i]);
        if (!Done(documents[i])) allDone = false;
        if (!result.message.empty()) Say(file, result.message);
        if (watch) watch->FirstExport(i, result);
        if (Done(documents[i]) && !options.list && !options.quiet)
            std::cout << (options.watch ? TimeOfDayPrefix() : std::string()) << SummaryLine(documents[i])
                      << std::endl;
    }
    if (!WriteReportIfAsked(options, documents)) allDone = false;
    // --list --json: the whole run as the report has it, on standard output.
    if (options.json) std::cout << ReportJson(documents) << std::flush;
    // A watch has no last line: it says what it watches instead.
    if (options.files.size() > 1 && !options.list && !options.watch && !options.quiet)
        std::cout << TotalsLine(documents) << std::endl;

    if (watch && !Interrupted()) {
        if (!options.quiet) {
            const std::size_t count = options.files.size();
            std::cout << TimeOfDayPrefix() << "watching " << count << (count == 1 ? " file" : " files")
                      << "; Ctrl+C to stop" << std::endl;
        }
        watch->Run(progress, documents, [&] { WriteReportIfAsked(options, documents); });
    }
    // A watch ends when it is interrupted: that is how it is meant to end.
    if (options.watch) return kExitSuccess;
    if (Interrupted()) return InterruptExitStatus();
    return allDone ? kExitSuccess : kExitFailure;
}
