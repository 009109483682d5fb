// The "Save KVX" command apart from the window.
#pragma once

#include "Document.h"

#include <functional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr const char* kOptimizerFileName = "pngout.exe";
inline constexpr const char* kConfirmCaption = "Confirm";
inline constexpr const char* kConfirmOverwriteText = "A KVX fájl már létezik, biztos felülírja?";

struct TSaveCallbacks {
    // Asked when the project file exists; true only for Yes.
    std::function<bool()> ConfirmOverwrite;
    // Starts the optimizer; the platform's StartProgram when not set.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> StartProgram;
    // Folder of the optimizer; the running executable's folder when empty.
    std::string OptimizerFolder;
    // Threads that write the PNG files; 0: one per processor.
    unsigned Jobs = 0;
};

enum class TSaveResult { Declined, Saved };

// Writes the project file, then every exported layer's PNG at level 9, then (optimize) starts
// the optimizer once per PNG. Errors are passed on; "Save KVX" is available again however the
// command ends. The level is the save's own (each PNG job carries it); the images' own
// CompressionLevel is left alone, so the document is only read.
TSaveResult RunSaveCommand(const TDocument& document, TCommandState& state, bool optimize,
                           const TSaveCallbacks& callbacks);

// The optimizer's arguments for one PNG: the path, then "/c6" for RGBA or "/c2" for RGB.
std::vector<std::string> OptimizerArguments(const std::string& pngPath, bool transparent);

} // namespace psdkvx
