// Loading a document: the file read into the layer table, the names cleaned, the repeated
// names found. A plain function that says what happened; asking for the file, showing
// progress and messages, and which commands are available afterwards are the caller's.
#pragma once

#include "Document.h"
#include "psd/PSDUnit.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

struct TLoadOptions {
    bool OnlyLayerInfo = false; // the layer records only: no layer gets pixels
    // Decoded images (the window shows them) or rows decoded as they are written (enough for a
    // batch export, which then never holds a whole decoded layer).
    TPixels Pixels = TPixels::Decoded;
    unsigned Jobs = 0;      // the most threads reading may decode on (0: one per processor)
    TReadProgress Progress; // how far the reading got, and whether to stop it
    // Give each layer the checksum of its stored channel data (TPSDLayerRecord::ChannelDataSum).
    bool ChecksumChannelData = false;
};

enum class TLoadOutcome {
    Loaded,     // the document holds the file's layers, their names cleaned
    Refused,    // not a document of a kind that is read: the document's table is left as it was
    Damaged,    // a PSD by its signature that ends inside its header: refused as Refused is, and damaged
    Stopped,    // Progress asked to stop: the document is left as it was, its file name too
    CannotOpen, // the file could not be opened: nothing was read
    Failed,     // damaged, beyond the limits, or memory ran out: the table is left as it was
};

struct TLoadResult {
    TLoadOutcome Outcome = TLoadOutcome::Loaded;
    // Refused and Damaged: why it is refused, in a few words (for a caller that reports a header
    // cut short as not being a PSD rather than as damage).
    std::string Refusal;
    std::exception_ptr Error;         // CannotOpen, Failed and Damaged: the error, its text for the user
    std::optional<TPSDHeader> Header; // what the file's header says, whenever it was read whole
    std::vector<int> RepeatedLayers;  // Loaded: the layers whose names repeat an earlier one's
    // Loaded with TPixels::OnDemand: what the rows are read from, which tells whether the file
    // changed since it was opened. (Decoded pixels need nothing more of it: it is let go.)
    std::shared_ptr<const TByteSource> Source;
};

// Reads the PSD at path into the document. Unless the load stopped, the document's FileName
// becomes path (also when the file cannot be opened or is refused: the save then writes beside
// it). The table is replaced only by a complete reading, so a half-read document never looks
// loaded. Throws nothing; every outcome is in the result.
TLoadResult LoadDocument(TDocument& document, const std::string& path, const TLoadOptions& options);

} // namespace psdkvx
