/*
 * Turns a document and its export plan into the project file's text, and that text into a file.
 * ProjectFileText builds everything in memory; WriteProjectFileAside compares it with the file in
 * place and, where they differ, leaves a closed temporary file for its caller to commit.
 * WriteProjectFile commits it at once, and the forms without a plan make one with PlanExport
 * first.
 */
#include "ProjectFile.h"

#include "platform/AtomicFile.h"
#include "platform/ExistingFile.h"
#include "platform/Paths.h"
#include "platform/SystemText.h"

namespace psdkvx {

namespace {

constexpr const char* kLineEnd = "\r\n";

// A group marker whose name contains "Layer" opens a numbered group; any other marker names one.
bool OpensNumberedGroup(const TPSDLayerRecord& record) {
    // The match is case-sensitive and may fall anywhere: "Layer 1" and "MyLayers" open numbered
    // groups, "layer 1" does not.
    return record.Name.find("Layer") != std::string::npos;
}

// Collects the text piece by piece. End returns nothing, so it closes a chain of <<, which
// therefore stands in parentheses before it.
class TLines {
  public:
    TLines& operator<<(const std::string& text) {
        text_ += text;
        return *this;
    }
    TLines& operator<<(long long number) {
        text_ += std::to_string(number);
        return *this;
    }
    void End() { text_ += kLineEnd; }
    std::string Take() { return std::move(text_); }

  private:
    std::string text_;
};

} // namespace

EFileNameNotWritable::EFileNameNotWritable(const std::string& psdPath)
    : EFileError(psdPath, "the file's name cannot be written in the project file (a character of it has no "
                          "counterpart in the system's code page); rename the file") {}

std::string ProjectFileName(const std::string& psdPath) {
    return PngBaseName(psdPath) + ".KVX";
}

ELayerFileNameNotMade::ELayerFileNameNotMade(const std::string& psdPath, int layer, const std::string& name)
    : EFileError(psdPath,
                 "layer " + std::to_string(layer) + " \"" + UnicodeFromSystemText(name) +
                     "\": no file can have the PNG name the project file gives it (a character of the name "
                     "has no counterpart in a file name in the system's code page); rename the layer") {}

std::string ProjectFileText(const TDocument& document, const TExportPlan& plan) {
    // Checked before any text is built, so a refused name leaves no temporary file behind.
    if (!plan.Base) throw EFileNameNotWritable(document.FileName);
    TLines out;
    for (const char* line :
         {"[Project]", "Resolution=1", "BackgroundColor=FFFFFF", "SelectColor=AAAAAA", "Lock=0", "[Files]"}) {
        out << line;
        out.End();
    }

    long long k = 0;
    for (const TPlannedPng& png : plan.Pngs)
        (out << "Name" << ++k << "=" << png.Listed).End();

    (out << "[Groups]").End();
    // Counts named markers only, whether or not they are exported, so these numbers are
    // independent of the PNGs' above.
    long long g = 0;
    for (const TPSDLayerRecord& record : document.Records()) {
        if (!record.IsGroupMarker() || OpensNumberedGroup(record)) continue;
        (out << "Name" << ++g << "=" << record.Name).End();
    }

    (out << "-------").End();
    // A named marker sets group to 0 but leaves counter alone: markers "Layer 1", "Menu", "Layer
    // 2" give the layers after them groups 1, 0 and 2.
    long long counter = 0;
    long long group = 0;
    long long m = 0;
    // Steps through the plan alongside the records, so the plan must keep their order: a PNG out
    // of turn would hold back its own section and those of all PNGs after it.
    auto next = plan.Pngs.begin();
    for (const TPSDLayerRecord& record : document.Records()) {
        // The group step comes first, so an exported marker gets the number it has just set.
        if (record.IsGroupMarker()) group = OpensNumberedGroup(record) ? ++counter : 0;
        if (next == plan.Pngs.end() || next->Layer != document.IndexOf(record)) continue;
        const TPlannedPng& png = *next++;
        const std::string width = std::to_string(png.Placed.Width);
        const std::string height = std::to_string(png.Placed.Height);
        (out << "[Image" << ++m << "]").End();
        (out << "Name=" << record.Name).End();
        (out << "FileName=" << png.Listed).End();
        (out << "Top=" << png.Placed.Top).End();
        (out << "Left=" << png.Placed.Left).End();
        (out << "Width=" << width).End();
        (out << "Height=" << height).End();
        (out << "Alpha=" << png.Alpha).End();
        (out << "Angle=0").End();
        (out << "OrigoX=0").End();
        (out << "OrigoY=0").End();
        (out << "TouchTop=0").End();
        (out << "TouchLeft=0").End();
        (out << "TouchWidth=" << width).End();
        (out << "TouchHeight=" << height).End();
        (out << "Parent=").End();
        (out << "Visible=1").End();
        (out << "PlayAnim=1").End();
        (out << "Group=" << group).End();
        (out << "ItemColor=FFFFFF").End();
    }
    return out.Take();
}

std::string ProjectFileText(const TDocument& document) {
    return ProjectFileText(document, PlanExport(document));
}

bool WriteProjectFile(const TDocument& document) {
    return WriteProjectFile(document, PlanExport(document));
}

std::unique_ptr<TAtomicFile> WriteProjectFileAside(const TDocument& document, const TExportPlan& plan) {
    const std::string text = ProjectFileText(document, plan);
    const std::string& path = plan.ProjectFile;
    // Compared before the temporary file is created, so an unchanged project file costs no write.
    if (FileHolds(path, text)) return nullptr;
    auto file = std::make_unique<TAtomicFile>(path, TCreateFailure::InOutError);
    file->Write(text);
    file->Close();
    return file;
}

bool WriteProjectFile(const TDocument& document, const TExportPlan& plan) {
    const std::unique_ptr<TAtomicFile> file = WriteProjectFileAside(document, plan);
    // False means the file already held this text; failures arrive as exceptions.
    if (!file) return false;
    file->Commit();
    return true;
}

} // namespace psdkvx
