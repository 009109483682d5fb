// The structure walk: the file header, the sections before the layers, and each layer's
// record with its additional-information blocks. The channel data that follows the records
// is left to the layer preparation.
#pragma once

#include "PSDTypes.h"
#include "ReadResult.h"
#include "ReaderErrors.h"
#include "SourceReader.h"

#include <vector>

namespace psdkvx {

// Reads the header, skips the colour mode data and the image resources, and reads every layer
// record (from the layer info, or a 16-bit document's Lr16 block) into records, leaving reader at
// the first layer's channel data. Refuses a file that is not an RGB or greyscale PSD or PSB of 8
// or 16 bits per sample, and one that ends inside the header (saying so in
// HeaderCutShort). Throws EPSDError for a layer count or channel count beyond the table, and
// TReadPastEnd when the data ends early, place.context saying where.
TReadResult ReadLayerRecords(TSourceReader& reader, TReadPlace& place, std::vector<TPSDLayerRecord>& records);

} // namespace psdkvx
