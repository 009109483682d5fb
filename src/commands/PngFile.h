// A PNG as a file: encoded by the PNG writer straight into a temporary file beside its path,
// compared on the way with the file already there, and put in place only when complete. The
// one place where a PNG meets the file system.
#pragma once

#include "image/PixelRows.h"
#include "image/pngimage.h"
#include "platform/AtomicFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace psdkvx {

// A PNG written whole and closed in its temporary file beside its path, not yet in place:
// file->Commit() puts it there; dropping it removes the temporary file. When the file already
// at path holds exactly these bytes, the PNG is unchanged: it need not (and should not) be put
// in place, so that the file keeps its modification time.
struct TPendingPng {
    std::unique_ptr<TAtomicFile> file;
    std::uint64_t bytes = 0; // the file's size
    bool changed = true;     // the file at path differs from these bytes, or there is none
};

// The PNG of the rows (WritePng) written beside path and left aside until it is committed.
// Throws EEmptyImage before any file exists, EFCreateError("Cannot create file <path>") or
// EInOutError besides, and what WritePng throws.
TPendingPng WritePngAside(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

// The same PNG put in place at once (unless the file there holds these bytes already);
// returns the file's size in bytes. Throws as WritePngAside.
std::uint64_t WritePngFile(const TPixelRows& rows, int level, const std::string& path, unsigned threads);

// The layer image saved at path at its CompressionLevel, on this thread alone: its
// SaveToStream bytes, replacing any file of that name only once they are complete.
void SaveToFile(const TPNGObject& image, const std::string& path);

} // namespace psdkvx
