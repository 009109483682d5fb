// The "Save KVX" command apart from the window.
#pragma once

#include "Document.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr const char* kOptimizerFileName = "pngout.exe";
inline constexpr const char* kConfirmCaption = "Confirm";
inline constexpr const char* kConfirmOverwriteText = "A KVX fájl már létezik, biztos felülírja?";

// One PNG file of a save, complete on disk.
struct TPngWritten {
    int Layer = 0;            // the layer's index in the table (1 = first in the file)
    std::string FileName;     // the file's name, without its folder
    std::string Path;         // the full path it was written to
    bool Transparent = false; // RGBA (colour type 6) when true, RGB (colour type 2) otherwise
    std::uint64_t Bytes = 0;  // the file's size
};

struct TSaveCallbacks {
    // Asked when the project file exists; true only for Yes.
    std::function<bool()> ConfirmOverwrite;
    // Starts the optimizer; the platform's StartProgram when not set.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> StartProgram;
    // Folder of the optimizer; the running executable's folder when empty.
    std::string OptimizerFolder;
    // Threads that write the PNG files; 0: one per processor.
    unsigned Jobs = 0;
    // Told once per PNG file as soon as it is complete and in place (ExportedLayers gives,
    // before the save, which layers will be written). Called in file order, on one of the
    // threads writing the files, which is not the caller's thread when Jobs is not 1; calls
    // never overlap. Keep it short: the writers wait for it.
    std::function<void(const TPngWritten&)> PngWritten;
    // Asked before each PNG file is started, in file order, one call at a time. Once it
    // answers true no later PNG is started, those being written are completed whole and put
    // in place, no optimizer is started, the project file stays, and the save ends with Stopped.
    std::function<bool()> StopRequested;
};

enum class TSaveResult { Declined, Saved, Stopped };

// Writes the project file, then every exported layer's PNG at level 9, then (optimize) starts
// the optimizer once per PNG. Errors (and what the callbacks throw) are passed on; "Save KVX" is
// available again however the command ends. The level is the save's own (each PNG job carries
// it); the images' own CompressionLevel is left alone, so the document is only read.
TSaveResult RunSaveCommand(const TDocument& document, TCommandState& state, bool optimize,
                           const TSaveCallbacks& callbacks);

// The optimizer's arguments for one PNG: the path, then "/c6" for RGBA or "/c2" for RGB.
std::vector<std::string> OptimizerArguments(const std::string& pngPath, bool transparent);

} // namespace psdkvx
