// psdkvx-export: the "Load PSD" and "Save KVX" commands for batch use, one PSD file after
// another, and with --watch again each time a file changes.
#include "ExportFile.h"
#include "ExportReport.h"
#include "Messages.h"
#include "Options.h"
#include "ReportPath.h"
#include "Summary.h"
#include "TerminalProgress.h"
#include "Watch.h"
#include "commands/ErrorText.h"
#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"
#include "platform/ProgramStart.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace psdkvx;

namespace {

// Writes the report when one was asked for; false when it could not be written (said).
bool WriteReportIfAsked(const TOptions& options, const std::vector<TDocumentReport>& documents) {
    if (options.report.empty()) return true;
    try {
        WriteReport(options.report, documents, options.shape);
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

} // namespace

int main(int argc, char** argv) {
    PrepareBatchProgram();
    CatchInterrupts();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (arguments.empty() && HasConsoleOfItsOwn()) return ExplainAndWait();
    const TParsedOptions parsed = ParseOptions(arguments, std::cout, std::cerr);
    if (!parsed.options) return parsed.exitStatus;
    const TOptions& options = *parsed.options;

    if (!options.report.empty()) {
        // A report written over a document, or over what an export writes, would destroy it.
        if (const std::optional<std::string> replaced = ReportWouldReplace(options.report, options.files)) {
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
        const TExportResult result = ExportFile(
            file, {options, progress, [] { return Interrupted(); }, watch ? watch->Memory(i) : forgetful},
            documents[i]);
        if (!Done(documents[i])) allDone = false;
        if (!result.message.empty()) Say(file, result.message);
        if (Done(documents[i]) && !options.list && !options.quiet)
            std::cout << (options.watch ? TimeOfDayPrefix() : std::string()) << SummaryLine(documents[i])
                      << std::endl;
    }
    if (!WriteReportIfAsked(options, documents)) allDone = false;

    if (watch && !Interrupted())
        watch->Run(progress, documents, [&] { WriteReportIfAsked(options, documents); });
    // A watch ends when it is interrupted: that is how it is meant to end.
    if (options.watch) return kExitSuccess;
    if (Interrupted()) return InterruptExitStatus();
    return allDone ? kExitSuccess : kExitFailure;
}
