// A layer's name: the text of its Unicode name block (luni) where the record has a sound one
// and the system's text can hold it, else the stored Pascal-string bytes. The stored
// name is in the code page of the machine that wrote the file and cut at 31 bytes by its
// writer; the Unicode block holds the whole text as the artist typed it.
#pragma once

#include "SourceReader.h"

#include <cstdint>
#include <optional>
#include <string>

namespace psdkvx {

// Builds UTF-8 text from UTF-16 code units, one at a time, keeping at most maxBytes bytes cut
// on a character boundary. Trailing U+0000 units are dropped.
class TUtf16NameDecoder {
  public:
    explicit TUtf16NameDecoder(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    void Add(std::uint16_t unit);
    // The text; nothing when a surrogate is unpaired or no character other than U+0000 came.
    std::optional<std::string> Finish();

  private:
    void Append(char32_t character);
    void Put(char32_t character);

    std::size_t maxBytes_;
    std::string text_;
    std::size_t pendingZeros_ = 0;    // U+0000 units kept back until a later character comes
    std::uint16_t highSurrogate_ = 0; // waiting for its low half
    bool unpaired_ = false;
    bool full_ = false; // a character did not fit: nothing after it is kept either
    bool anyCharacter_ = false;
};

// Reads the data of a luni block of blockLength bytes (a 4-byte count N, then N UTF-16
// big-endian code units, possibly followed by padding) and leaves reader after the block.
// The text as UTF-8, cut at kMaxNameLength bytes on a character boundary; nothing when N units
// do not fit in the block, a surrogate is unpaired, or the text is empty. Throws TReadPastEnd
// when the block runs past the data, as skipping it would.
std::optional<std::string> ReadUnicodeName(TSourceReader& reader, std::uint64_t blockLength);

// The name the program uses: the Unicode text (UTF-8) in the system's text where every one of
// its characters has an exact counterpart there (always on POSIX systems, whose text is UTF-8);
// otherwise, and when there is no Unicode text, the stored bytes.
std::string ChooseLayerName(const std::string& stored, const std::optional<std::string>& unicode);

} // namespace psdkvx
