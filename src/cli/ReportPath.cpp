#include "ReportPath.h"

#include "commands/DocumentName.h"
#include "commands/ProjectFile.h"
#include "platform/Paths.h"

namespace psdkvx {

namespace {

// Where a path's file lies: its folder (nothing when there is none) and its name there.
struct TEntry {
    std::optional<TFileIdentity> folder;
    std::string name;
};

TEntry EntryOf(const std::string& path) {
    const std::string folder = ExtractFilePath(path);
    return {FileIdentityOf(folder.empty() ? "." : folder), ExtractFileName(path)};
}

bool SameFolder(const TEntry& a, const TEntry& b) {
    return a.folder && b.folder && *a.folder == *b.folder;
}

// One file now, whatever the paths' spelling or the links on the way, or one name in one folder.
bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<TFileIdentity> identity = FileIdentityOf(a);
    if (identity && identity == FileIdentityOf(b)) return true;
    const TEntry entryA = EntryOf(a), entryB = EntryOf(b);
    return SameFolder(entryA, entryB) && SameFileName(entryA.name, entryB.name);
}

// Whether name is one that the PNG files of a document of this base can have: every one of them
// is base "_" name "(" left "," top ")" ".png", or, named by a pattern, anything ending in ".png".
bool CouldBePngOf(const std::string& name, const std::string& base, bool patternNames) {
    const std::string start = patternNames ? std::string() : base + "_";
    const std::string end = ".png";
    return name.size() >= start.size() + end.size() && SameFileName(name.substr(0, start.size()), start) &&
           SameFileName(name.substr(name.size() - end.size()), end);
}

} // namespace

std::optional<std::string> ReportWouldReplace(const std::string& report,
                                              const std::vector<std::string>& files,
                                              const std::string& outputFolder, bool patternNames) {
    for (const std::string& file : files)
        if (SameFile(report, file)) return file + ", a document to export";
    const TEntry reportEntry = EntryOf(report);
    for (const std::string& file : files) {
        // Only a name ending in .psd is exported; any other is refused before it is read. The
        // project file is not left to the report even under --list: an earlier export wrote it.
        if (!IsDocumentName(file)) continue;
        const std::string folder = outputFolder.empty() ? ExtractFilePath(file) : outputFolder;
        const std::string projectFile = outputFolder.empty()
                                            ? ProjectFileName(file)
                                            : JoinPath(outputFolder, ProjectFileName(ExtractFileName(file)));
        if (SameFile(report, projectFile)) return projectFile + ", the project file of " + file;
        const std::string base = PngBaseName(ExtractFileName(file));
        if (SameFolder(reportEntry, EntryOf(JoinPath(folder, "x"))) &&
            CouldBePngOf(reportEntry.name, base, patternNames))
            return "a PNG file of " + file + " (" +
                   JoinPath(folder, patternNames ? "*.png" : base + "_*.png") + ")";
    }
    return std::nullopt;
}

} // namespace psdkvx
