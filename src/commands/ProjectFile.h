// The KVX project file: which layers are exported, their PNG names, and the file itself.
#pragma once

#include "Document.h"

#include <string>

namespace psdkvx {

// The text without its last four characters (meant to be ".psd").
std::string PngBaseName(const std::string& text);
// base "_" Name "(" Left "," Top ")" ".png"
std::string LayerFileName(const std::string& base, const TPSDLayerRecord& record);
// PngBaseName of the PSD's full path followed by ".KVX".
std::string ProjectFileName(const std::string& psdPath);

// A visible layer with an image that has rows and columns.
bool IsExportedLayer(const TPSDLayerRecord& record);

// The whole project file, lines ended by CR LF, names as stored.
std::string ProjectFileText(const TDocument& document);

// Writes ProjectFileText to ProjectFileName(document.FileName), replacing an existing file
// only once the new one is complete. Throws EInOutError / EFCreateError.
void WriteProjectFile(const TDocument& document);

} // namespace psdkvx
