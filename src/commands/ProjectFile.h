// The KVX project file: its name, its text (what the export plan lists) and the file itself.
#pragma once

#include "Document.h"
#include "ExportPlan.h"
#include "platform/AtomicFile.h"
#include "platform/FileErrors.h"

#include <memory>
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

// Writes ProjectFileText aside: complete and closed in its temporary file beside the plan's
// ProjectFile, but not in place. Commit puts it there, replacing the
// file there before; dropped without a Commit, it is removed and the old file stays. Nothing
// when the file there already holds exactly this text (it is left as it is). Throws
// EFileNameNotWritable, EInOutError.
std::unique_ptr<TAtomicFile> WriteProjectFileAside(const TDocument& document, const TExportPlan& plan);

// Writes the project file aside and puts it in place at once. True when the file was written.
// Throws EFileNameNotWritable, EInOutError.
bool WriteProjectFile(const TDocument& document, const TExportPlan& plan);
bool WriteProjectFile(const TDocument& document);

} // namespace psdkvx
