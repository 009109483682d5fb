/*
 * Turns a name block's UTF-16 units into length-limited UTF-8 and picks between that text and the
 * stored bytes. ReadUnicodeName passes each unit to the decoder's Add and calls Finish after the
 * last one, since only then is a high surrogate left waiting known to be unpaired. ChooseLayerName
 * falls back to the stored name when either the decoding or the conversion to system text gives
 * nothing.
 */
#include "LayerNames.h"

#include "PSDTypes.h"
#include "platform/SystemText.h"

namespace psdkvx {

namespace {

bool IsHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::size_t Utf8Length(char32_t character) {
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

} // namespace

void TUtf16NameDecoder::Add(std::uint16_t unit) {
    if (unpaired_) return;
    if (highSurrogate_ != 0) {
        if (!IsLowSurrogate(unit)) {
            unpaired_ = true;
            return;
        }
        // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        Append(0x10000 + ((char32_t{highSurrogate_} - 0xD800) << 10) + (char32_t{unit} - 0xDC00));
        highSurrogate_ = 0;
    } else if (IsHighSurrogate(unit)) {
        highSurrogate_ = unit;
    } else if (IsLowSurrogate(unit)) {
        unpaired_ = true;
    } else if (unit == 0) {
        ++pendingZeros_;
    } else {
        Append(unit);
    }
}

std::optional<std::string> TUtf16NameDecoder::Finish() {
    if (unpaired_ || highSurrogate_ != 0 || !anyCharacter_) return std::nullopt;
    return text_;
}

void TUtf16NameDecoder::Append(char32_t character) {
    anyCharacter_ = true;
    // Zeros before a character belong to the text and count towards the limit; stopping once full
    // bounds the work for a long run.
    for (; pendingZeros_ > 0 && !full_; --pendingZeros_)
        Put(0);
    pendingZeros_ = 0;
    Put(character);
}

void TUtf16NameDecoder::Put(char32_t character) {
    const std::size_t length = Utf8Length(character);
    // Add still checks later units once this is full, so an unpaired surrogate beyond the cut
    // voids the whole name.
    if (full_ || text_.size() + length > maxBytes_) {
        full_ = true;
        return;
    }
    if (length == 1) {
        text_ += static_cast<char>(character);
        return;
    }
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    // U+20AC has length 3: E0 | 2 gives E2, then the loop adds 82 and AC.
    text_ += static_cast<char>(kLead[length] | (character >> (6 * (length - 1))));
    for (std::size_t k = length - 1; k > 0; --k)
        text_ += static_cast<char>(0x80 | ((character >> (6 * (k - 1))) & 0x3F));
}

std::optional<std::string> ReadUnicodeName(TSourceReader& reader, std::uint64_t blockLength) {
    // Checked before anything is read, so end lies within the data and the final skip cannot
    // overrun it.
    if (blockLength > reader.remaining()) throw TReadPastEnd();
    const std::uint64_t end = reader.position() + blockLength;
    std::optional<std::string> text;
    if (blockLength >= 4) {
        const std::uint32_t count = reader.u32be();
        // A count that the block cannot hold is a lie: nothing past the block is read for it.
        if (count <= (blockLength - 4) / 2) {
            TUtf16NameDecoder decoder(kMaxNameLength);
            for (std::uint32_t i = 0; i < count; ++i)
                decoder.Add(reader.u16be());
            text = decoder.Finish();
        }
    }
    reader.skip(end - reader.position()); // padding, or the whole block when it is unsound
    return text;
}

std::string ChooseLayerName(const std::string& stored, const std::optional<std::string>& unicode) {
    if (!unicode) return stored;
    return SystemTextFromUnicode(*unicode).value_or(stored);
}

} // namespace psdkvx
