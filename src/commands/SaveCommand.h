// Saving a document: the project file, every exported layer's PNG, then the optimizer. A plain
// function that says what happened; asking before an existing project file is replaced,
// showing progress and errors are the caller's.
//
// The project file is written first but put in place last, once every PNG it names is: a save
// that is stopped or fails part-way leaves the project file that was there before (or none)
// beside whole PNG files, never one that names a PNG the save did not write.
#pragma once

#include "Document.h"
#include "ExportPlan.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr const char* kOptimizerFileName = "pngout.exe";
inline constexpr const char* kConfirmCaption = "Confirm";
inline constexpr const char* kConfirmOverwriteText = "A KVX fájl már létezik, biztos felülírja?";

// One PNG file of a save, complete on disk.
struct TPngWritten {
    TPlannedPng Png;         // what the plan says of it: its layer, place, format, name and path
    std::uint64_t Bytes = 0; // the file's size
    bool Changed = true;     // false when the file there already held these bytes and was left alone
};

struct TSaveOptions {
    // Start the optimizer on every PNG once all are written.
    bool Optimize = false;
    // Threads that write the PNG files; 0: one per processor.
    unsigned Jobs = 0;
    // Starts the optimizer; the platform's StartProgram when not set.
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> StartProgram;
    // Folder of the optimizer; the running executable's folder when empty.
    std::string OptimizerFolder;
    // Told once per PNG file as soon as it is complete and in place (the plan gives,
    // before the save, which layers will be written). Called in file order, on one of the
    // threads writing the files, which is not the caller's thread when Jobs is not 1; calls
    // never overlap. Keep it short: the writers wait for it.
    std::function<void(const TPngWritten&)> PngWritten;
    // Asked before each PNG file is started, in file order, one call at a time. Once it
    // answers true no later PNG is started, those being written are completed whole and put
    // in place, no optimizer is started, the project file is not changed, and the save ends
    // Stopped.
    std::function<bool()> StopRequested;
    // Asked for each planned PNG before it is started: the size of the file at png.Path when the
    // caller knows that it holds this layer's PNG already (an earlier save of the same pixels
    // wrote it, and it has not changed since). Such a layer is neither decoded nor encoded; it
    // is told of as written and unchanged.
    std::function<std::optional<std::uint64_t>(const TPlannedPng& png, const TPSDLayerRecord& record)>
        KnownInPlace;
};

enum class TSaveOutcome {
    Saved,   // the project file and every PNG are in place; the optimizer started if asked
    Stopped, // StopRequested ended it: see TSaveOptions
    Failed,  // a file could not be written: the PNGs before it stay, none after it was written,
             // and the project file is not changed
};

struct TSaveResult {
    TSaveOutcome Outcome = TSaveOutcome::Saved;
    // The project file was put in place; false when the save did not get that far, or when
    // the file there already held these lines and was left alone.
    bool ProjectFileChanged = false;
    std::size_t Planned = 0;          // the PNG files the save was to write
    std::vector<TPngWritten> Written; // the PNG files in place, in file order
    std::exception_ptr Error;         // Failed: the first failure, its text for the user
};

// What a save that did not finish left, for the user: "15 of 16 PNG files written; the
// project file was not changed".
std::string WhatWasWritten(const TSaveResult& result);

// Whether saving would replace an existing project file (a folder of its name does not
// count): the question to ask the user before SaveDocument.
bool ProjectFileExists(const TDocument& document);
// The same for a save of that plan, which may write elsewhere.
bool ProjectFileExists(const TExportPlan& plan);

// Writes the project file aside, then every planned PNG at level 9 where the plan says, then puts
// the project file in place and (Optimize) starts the optimizer once per PNG. A file that
// already holds exactly the bytes it would get is left as it is. The document is only read;
// the plan is PlanExport(document, ...), made by the caller when it also tells of the plan or
// shapes the PNGs. Throws nothing; every outcome is in the result.
TSaveResult SaveDocument(const TDocument& document, const TExportPlan& plan, const TSaveOptions& options);
TSaveResult SaveDocument(const TDocument& document, const TSaveOptions& options);

// The optimizer's arguments for one PNG: the path, then the option of its colour type ("/c0"
// for grey, "/c2" for RGB, "/c4" for grey with alpha, "/c6" for RGBA).
std::vector<std::string> OptimizerArguments(const std::string& pngPath, const TSampleFormat& format);

} // namespace psdkvx
