// Reading a PSD: the one entry point over any byte source, and LoadPSD, the call for a file.
// The work is done in the files that follow the format: RecordWalk (header, sections, layer
// records and their additional-information blocks), LayerPreparation (each layer's channels,
// the pixel budget and how its pixels are held) and BandDecoding (channel data decoded on
// every core, and the alpha decision).
#pragma once

#include "ReadWatch.h"

#include "PSDTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace psdkvx {

class TByteSource;

// A file that is an RGB 8-bit PSD but cannot be read: damaged, truncated, or beyond the
// table's limits. what() is "<file>: <what is wrong>".
class EPSDError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The file starts as a PSD but ends inside its header: too short to tell what it holds.
class ETruncatedHeader : public EPSDError {
  public:
    using EPSDError::EPSDError;
};

// How a layer's pixels are read.
enum class TPixels {
    Decoded,  // into the layer's Image, for showing and writing
    OnDemand, // only checked; layers get Rows, decoded as a PNG writer asks for them
};

struct TReadOptions {
    bool OnlyLayerInfo = false; // the layer records only: no layer gets pixels
    TPixels Pixels = TPixels::Decoded;
    unsigned Threads = 0; // the most threads decoding runs on, this one included (0: one per processor)
    TReadWatch Watch;     // progress and stop; nothing is watched when empty
};

enum class TReadOutcome {
    Loaded,  // the table holds the document's layers
    Refused, // not a document this program reads; the table is unchanged
};

struct TReadResult {
    TReadOutcome Outcome = TReadOutcome::Loaded;
    std::string Refusal; // why the file was refused; empty when it was loaded
};

// Why a file that is not a version-1, RGB, 8-bit PSD is refused; followed by what it is instead,
// in brackets, when the header says so.
inline constexpr const char* kNotReadablePsd = "not a version-1 RGB 8-bit PSD file";
// Why a file shorter than a PSD header is refused.
inline constexpr const char* kTooShortForPsd = "too short to be a PSD file";

// Reads the document in Source; DisplayName names it in error texts. A file that is not a
// version-1, RGB, 8-bit PSD is refused (LayerCount and Layers unchanged). Throws EPSDError
// when it is damaged or exceeds the limits (ETruncatedHeader when it ends inside the header)
// and EFOpenError when a file source can no longer be read; LayerCount and Layers are then
// unchanged too, so a half-read document never looks complete. Layers decoded on demand keep
// the source until the last of them is released.
TReadResult ReadPSD(std::shared_ptr<const TByteSource> Source, const std::string& DisplayName,
                    const TReadOptions& Options, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers);

// ReadPSD on the file FileName (see OpenDocumentFile), a refusal being silent. Throws
// EFOpenError when the file cannot be opened.
void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo, TPixels Pixels = TPixels::Decoded);

// Decodes one PackBits row: never reads past PackedCount bytes, never writes past RowWidth.
// Bytes of the row the packed data does not reach are left as they were.
void UnPackBits(const std::uint8_t* Packed, std::uint8_t* Row, std::uint32_t PackedCount,
                std::uint32_t RowWidth);

} // namespace psdkvx
