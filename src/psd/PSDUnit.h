// Reading a PSD: LoadPSD, the one entry point, over any byte source. The work is done in the
// files that follow the format: RecordWalk (header, sections, layer records and their
// additional-information blocks), LayerPreparation (each layer's channels, the pixel budget and
// how its pixels are held) and BandDecoding (channel data decoded on every core, and the alpha
// decision).
#pragma once

#include "PSDErrors.h"
#include "PSDTypes.h"
#include "ReadProgress.h"
#include "ReadResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace psdkvx {

class TByteSource;

// How a layer's pixels are read.
enum class TPixels {
    Decoded,  // into the layer's Image, for showing and writing
    OnDemand, // only checked; layers get Rows, decoded as a PNG writer asks for them
};

struct TReadOptions {
    bool OnlyLayerInfo = false; // the layer records only: no layer gets pixels
    TPixels Pixels = TPixels::Decoded;
    unsigned Threads = 0;   // the most threads decoding runs on, this one included (0: one per processor)
    TReadProgress Progress; // how far the decoding got, and whether to stop; nothing is told when empty
    // Give each layer a checksum of its stored channel data (ChannelDataSum), which tells that
    // its pixels are the same as an earlier reading's without decoding them; costs one pass
    // over the data.
    bool ChecksumChannelData = false;
};

// Reads the document in Source (a file is opened with OpenDocumentFile); FileName names it in
// error texts. Returns what the file's header says (the result's Header) beside the table. A
// file that is not an RGB or greyscale PSD or PSB of 8 or 16 bits per sample, or that ends inside
// the PSD header, is refused (LayerCount and Layers unchanged). Throws EPSDError when it is
// damaged or exceeds the limits, EFOpenError when a file source can no longer be read, and EReadStopped
// when Options.Progress asks to stop; LayerCount and Layers are then unchanged too, so a half-read
// document never looks complete. Layers decoded on demand keep the source until the last of
// them is released.
TReadResult LoadPSD(std::shared_ptr<const TByteSource> Source, const std::string& FileName,
                    const TReadOptions& Options, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers);

} // namespace psdkvx
