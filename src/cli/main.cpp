// psdkvx-export: the "Load PSD" and "Save KVX" commands for batch use, one PSD file after another.
#include "commands/Document.h"
#include "commands/LoadCommand.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "platform/FileErrors.h"
#include "platform/Process.h"
#include "psd/PSDUnit.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace psdkvx;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: psdkvx-export [--list] [--only-layer-info] [--optimize] [--yes] [--jobs N] FILE.psd...\n"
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
    "  --help             show this text\n"
    "\n"
    "A file whose layer names repeat (compared without regard to letter case, after spaces,\n"
    "'/', ':', '\\' and control characters became '_') is not exported; the repeated names are\n"
    "printed. When the project file exists, the question is asked on a terminal; without a\n"
    "terminal the file is skipped unless --yes is given. A file that cannot be read (not a\n"
    "version-1 RGB 8-bit PSD, or damaged) gets no output at all; neither does a file whose\n"
    "name does not end in .psd.\n"
    "\n"
    "Errors go to standard error as \"FILE: text\". Exit status: 0 when every file was exported\n"
    "(or listed), 1 when any file was not, 2 for a usage error.\n";

struct TOptions {
    bool list = false;
    bool onlyLayerInfo = false;
    bool optimize = false;
    bool yes = false;
    unsigned jobs = 0; // one per processor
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
void ReportError(const std::string& file, std::string text) {
    const std::string name = ExtractFileName(file);
    for (const std::string& prefix : {file + ":", name + ":"}) {
        if (prefix.size() > 1 && text.rfind(prefix, 0) == 0) {
            text.erase(0, prefix.size());
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            break;
        }
    }
    Report(file, text);
}

bool HasPsdExtension(const std::string& path) {
    const std::string name = ExtractFileName(path);
    if (name.size() <= 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".psd";
}

std::string WithLineFeeds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
    return out;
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

// Loads, then lists or exports one file. True when the file was listed or exported.
bool ProcessFile(const std::string& file, const TOptions& options) {
    // The output names drop the last four characters of the PSD's name, whatever they are;
    // for any other name they would lose part of the name or folder.
    if (!HasPsdExtension(file)) {
        Report(file, "the file name does not end in .psd; nothing written");
        return false;
    }
    auto document = std::make_unique<TDocument>();
    TGridModel grid;
    TCommandState state;
    std::string message;
    TLoadCallbacks load;
    load.ChooseFile = [&] { return std::optional<std::string>(file); };
    load.ShowMessage = [&](const std::string& text) { message = text; };
    load.Pixels = TPixels::OnDemand;
    load.Jobs = options.jobs;
    // A file too short to hold a PSD header is, to a batch user, simply not a PSD.
    TLoadResult loaded = TLoadResult::Refused;
    try {
        loaded = RunLoadCommand(*document, grid, state, options.onlyLayerInfo, load);
    } catch (const ETruncatedHeader&) {
    }
    if (loaded == TLoadResult::Refused) {
        Report(file, std::string(kNotReadablePsd) + "; nothing written");
        return false;
    }

    if (options.list) {
        if (!message.empty()) Report(file, WithLineFeeds(message));
        PrintRow(grid.Rows[0]);
        for (std::size_t r = 1; r <= document->LayerCount && r < grid.Rows.size(); ++r)
            PrintRow(grid.Rows[r]);
        return true;
    }
    if (!state.SaveAvailable) {
        Report(file, WithLineFeeds(message) + "\nnothing written");
        return false;
    }

    const std::string projectFile = ProjectFileName(document->FileName);
    bool skippedWithoutTerminal = false;
    TSaveCallbacks save;
    save.Jobs = options.jobs;
    save.ConfirmOverwrite = [&] {
        if (options.yes) return true;
        if (::isatty(STDIN_FILENO)) return AskOverwrite(projectFile);
        skippedWithoutTerminal = true;
        return false;
    };
    if (RunSaveCommand(*document, state, options.optimize, save) == TSaveResult::Declined) {
        if (skippedWithoutTerminal)
            Report(file,
                   projectFile + " exists and there is no terminal to ask; skipped (--yes replaces it)");
        else
            Report(file, projectFile + " kept; nothing written");
        return false;
    }

    int pngs = 0;
    for (int r = 1; r <= document->LayerCount && r <= TPSDLayerRecordArray::High(); ++r)
        if (IsExportedLayer(document->Layers[r])) ++pngs;
    std::cout << file << ": wrote " << projectFile << " and " << pngs << " PNG file" << (pngs == 1 ? "" : "s")
              << '\n';
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Each layer's compressor and buffers are freed when its PNG is written and the next
    // layer's are much the same: memory kept by the heap is reused at once, memory given back
    // to the system comes back at a page fault per 4 KiB.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);

    TOptions options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--list")
                options.list = true;
            else if (arg == "--only-layer-info")
                options.onlyLayerInfo = true;
            else if (arg == "--optimize")
                options.optimize = true;
            else if (arg == "--yes")
                options.yes = true;
            else if (arg == "--jobs" || arg.rfind("--jobs=", 0) == 0) {
                std::string value;
                if (arg == "--jobs") {
                    if (i + 1 < argc) value = argv[++i];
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

    bool allDone = true;
    for (const std::string& file : options.files) {
        try {
            if (!ProcessFile(file, options)) allDone = false;
        } catch (const std::bad_alloc&) {
            Report(file, "not enough memory to read or export this file");
            allDone = false;
        } catch (const std::exception& e) {
            ReportError(file, e.what());
            allDone = false;
        }
    }
    return allDone ? 0 : kExitFailure;
}
