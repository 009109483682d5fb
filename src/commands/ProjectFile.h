// The KVX project file: its name, its text (what the export plan lists) and the file itself.
#pragma once

#include "Document.h"
#include "ExportPlan.h"
#include "psd/PSDErrors.h"

#include <string>

namespace psdkvx {

// The PSD's file name cannot be written in the project file: a character of it has no
// counterpart in the system's text (only possible where that is an ANSI code page).
class EFileNameNotWritable : public EFileError {
  public:
    explicit EFileNameNotWritable(const std::string& psdPath);
};

// A layer's PNG cannot have the name the project file gives it: on Windows, a byte of the name
// has no counterpart there that a file name may hold.
class ELayerFileNameNotMade : public EFileError {
  public:
    ELayerFileNameNotMade(const std::string& psdPath, int layer, const std::string& name);
};

// PngBaseName of the PSD's full path followed by ".KVX".
std::string ProjectFileName(const std::string& psdPath);

// The whole project file of the plan's save, lines ended by CR LF, names as stored. Throws
// EFileNameNotWritable.
std::string ProjectFileText(const TDocument& document, const TExportPlan& plan);
// The same for the document as it is now.
std::string ProjectFileText(const TDocument& document);

// Writes ProjectFileText to the plan's ProjectFile, replacing an existing file
// only once the new one is complete; a file that already holds exactly this text is left as it
// is. True when the file was written. Throws EInOutError / EFCreateError.
bool WriteProjectFile(const TDocument& document, const TExportPlan& plan);
bool WriteProjectFile(const TDocument& document);

} // namespace psdkvx
