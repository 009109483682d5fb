// The KVX project file: which layers are exported, their PNG names, and the file itself.
#pragma once

#include "Document.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace psdkvx {

// The PSD's file name cannot be written in the project file: a character of it has no
// counterpart in the system's text (only possible where that is an ANSI code page).
class EFileNameNotWritable : public std::runtime_error {
  public:
    explicit EFileNameNotWritable(const std::string& psdPath);
};

// A layer's PNG cannot have the name the project file gives it: on Windows, a byte of the name
// has no counterpart there that a file name may hold.
class ELayerFileNameNotMade : public std::runtime_error {
  public:
    ELayerFileNameNotMade(const std::string& psdPath, int layer, const std::string& name);
};

// base "_" FileNamePart(Name) "(" Left "," Top ")" ".png", in the system's text
std::string LayerFileName(const std::string& base, const TPSDLayerRecord& record);
// PngBaseName of the PSD's full path followed by ".KVX".
std::string ProjectFileName(const std::string& psdPath);
// The base of the PNG names the project file lists: PngBaseName of the PSD's file name, in the
// system's text; nothing when the system's text cannot hold it.
std::optional<std::string> ProjectFileBase(const TDocument& document);
// Where a layer's PNG is written: beside the PSD, the file that LayerFileName(base, record)
// names in the system's text; nothing when no file can have that name.
std::optional<std::string> PngPath(const TDocument& document, const std::string& base,
                                   const TPSDLayerRecord& record);

// Whether a layer gets a PNG, or the reason it does not. The save and every account of it
// (the exporter's summary and report) take the answer from LayerExport alone.
enum class TLayerExport {
    Exported,      // a visible layer with an image that has rows and columns
    GroupMarker,   // a group's folder or closing record without rows or columns
    Hidden,        // the layer is not visible
    NoPixels,      // no rows or no columns
    OnlyLayerInfo, // would be exported, but only layer information was read
};
TLayerExport LayerExport(const TPSDLayerRecord& record);
// LayerExport(record) == TLayerExport::Exported.
bool IsExportedLayer(const TPSDLayerRecord& record);
// The table indexes of the exported layers in file order: the PNG files a save writes.
std::vector<int> ExportedLayers(const TDocument& document);

// The whole project file, lines ended by CR LF, names as stored. Throws EFileNameNotWritable.
std::string ProjectFileText(const TDocument& document);

// Writes ProjectFileText to ProjectFileName(document.FileName), replacing an existing file
// only once the new one is complete; a file that already holds exactly this text is left as it
// is. True when the file was written. Throws EInOutError / EFCreateError.
bool WriteProjectFile(const TDocument& document);

} // namespace psdkvx
