// What a reading comes to: the document loaded, or refused and why.
#pragma once

#include "DocumentHeader.h"

#include <exception>
#include <optional>
#include <string>

namespace psdkvx {

enum class TReadOutcome {
    Loaded,  // the table holds the document's layers
    Refused, // not a document this program reads; the table is unchanged
};

struct TReadResult {
    TReadOutcome Outcome = TReadOutcome::Loaded;
    std::string Refusal; // why the file was refused; empty when it was loaded
    // Refused because the file ends inside the PSD header, which is damage too: the EPSDError
    // ("the file is damaged or truncated (the header is cut short)"); empty otherwise.
    std::exception_ptr HeaderCutShort;
    // What the file's header says, whenever it was read whole (a refused file's too).
    std::optional<TPSDHeader> Header;
};

// Why a file that is not an RGB or greyscale PSD or PSB of 8 or 16 bits per sample is refused;
// followed by what it is instead, in brackets, when the header says so.
inline constexpr const char* kNotReadablePsd =
    "not an RGB or greyscale PSD or PSB file of 8 or 16 bits per sample";
// Why a file shorter than a PSD header is refused.
inline constexpr const char* kTooShortForPsd = "too short to be a PSD file";

} // namespace psdkvx
