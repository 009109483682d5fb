#include "RecordWalk.h"

#include "LayerAppearance.h"
#include "LayerNames.h"
#include "SectionNesting.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace psdkvx {

namespace {

constexpr std::array<std::uint8_t, 4> kFileSignature{'8', 'B', 'P', 'S'};  // first bytes of every PSD file
constexpr std::array<std::uint8_t, 4> kBlockSignature{'8', 'B', 'I', 'M'}; // opens an additional-info block
// Opens an additional-info block of a large document (PSB) whose length is 8 bytes.
constexpr std::array<std::uint8_t, 4> kWideBlockSignature{'8', 'B', '6', '4'};
constexpr std::size_t kHeaderBytes = 26; // signature, version, reserved, channels, size, depth, mode

// The keys of additional-info blocks whose length a large document (PSB) stores in 8 bytes.
// Adobe's format description lists LMsk with them.
constexpr std::array<const char*, 13> kWideBlockKeys{"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                                     "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
// The global block that holds a 16-bit document's layers when its ordinary layer info has none.
constexpr const char* kLayers16Key = "Lr16";

bool SameKey(const std::array<char, 4>& key, const char* text) {
    return std::equal(key.begin(), key.end(), text);
}

// Whether the next 4 bytes open an additional-info block: "8BIM", and in a large document "8B64".
bool AtBlockSignature(TSourceReader& reader, bool large) {
    if (reader.remaining() < kBlockSignature.size()) return false;
    const auto signature = reader.peek(kBlockSignature.size());
    return std::equal(signature.begin(), signature.end(), kBlockSignature.begin()) ||
           (large && std::equal(signature.begin(), signature.end(), kWideBlockSignature.begin()));
}

// Reads a block's signature, key and length; the reader is left at the block's data.
std::array<char, 4> ReadBlockHead(TSourceReader& reader, bool large, std::uint64_t& length) {
    const bool wideSignature = std::equal(kWideBlockSignature.begin(), kWideBlockSignature.end(),
                                          reader.bytes(kWideBlockSignature.size()).begin());
    std::array<char, 4> key{};
    const auto keyBytes = reader.bytes(key.size());
    std::copy(keyBytes.begin(), keyBytes.end(), reinterpret_cast<std::uint8_t*>(key.data()));
    const bool wideKey = std::any_of(kWideBlockKeys.begin(), kWideBlockKeys.end(),
                                     [&](const char* wide) { return SameKey(key, wide); });
    length = reader.length(large && (wideSignature || wideKey));
    return key;
}

// The file refused for the reason why.
TReadResult Refused(std::string why) {
    return {TReadOutcome::Refused, std::move(why)};
}

// Refused when the header is not that of a document this program reads, or is cut short;
// Loaded when the reading may go on. Either way with the header when it was read whole.
TReadResult ReadHeader(TSourceReader& reader, TReadPlace& place) {
    const std::string refused = kNotReadablePsd;
    if (reader.remaining() < kFileSignature.size()) return Refused(kTooShortForPsd);
    const auto signature = reader.peek(kFileSignature.size());
    if (!std::equal(kFileSignature.begin(), kFileSignature.end(), signature.begin()))
        return Refused(reader.remaining() < kHeaderBytes ? kTooShortForPsd : refused + " (no PSD signature)");
    place.context = "the header is cut short";
    try {
        TPSDHeader header;
        reader.skip(kFileSignature.size());
        header.Version = reader.u16be();
        reader.skip(6); // reserved
        header.Channels = reader.u16be();
        header.Height = reader.u32be();
        header.Width = reader.u32be();
        header.Depth = reader.u16be();
        header.ColourMode = reader.u16be();
        TReadResult result;
        if (std::optional<std::string> why = HeaderRefusal(header)) result = Refused(std::move(*why));
        result.Header = header;
        return result;
    } catch (const TReadPastEnd&) {
        // A PSD by its signature, but too short to tell what it holds: the window shows it as
        // the damaged file it is.
        return {TReadOutcome::Refused, kTooShortForPsd,
                std::make_exception_ptr(DamagedError(place.file, place.context))};
    }
}

// Layer mask data and blending ranges longer than this are looked at only this far: what they
// tell fits in far fewer bytes.
constexpr std::uint32_t kMostMaskDataRead = 256;
constexpr std::uint32_t kMostBlendingRangesRead = 1024;

bool ListsChannel(const TPSDLayerRecord& record, std::int16_t id) {
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k)
        if (record.ChannelInfo[k].ID == id) return true;
    return false;
}

// The additional-information blocks after a record's name: their keys, the section type of an
// lsct/lsdk block, the text of a luni block (the last of each counts) and what the blocks say
// of the layer's look. Only the signature test ends the list; the extra-data length does not
// bound it.
void ReadInfoBlocks(TSourceReader& reader, bool large, TPSDLayerRecord& record,
                    std::optional<std::string>& unicodeName) {
    while (AtBlockSignature(reader, large)) {
        std::uint64_t blockLength = 0;
        const std::array<char, 4> key = ReadBlockHead(reader, large, blockLength);
        record.Extras.append(key.begin(), std::find(key.begin(), key.end(), '\0'));
        record.Extras += ' ';
        const bool section = SameKey(key, "lsct") || SameKey(key, "lsdk");
        if (SameKey(key, "luni")) {
            unicodeName = ReadUnicodeName(reader, blockLength);
            continue;
        }
        if (section && blockLength >= 4)
            record.SectionType = static_cast<std::int32_t>(BigEndianLong(reader.peek(4).data()));
        if (IsAppearanceKey(key))
            ReadAppearanceBlock(key,
                                reader.peek(static_cast<std::size_t>(
                                    std::min<std::uint64_t>(blockLength, kMostAppearanceBlockBytes))),
                                static_cast<std::uint32_t>(std::min<std::uint64_t>(blockLength, UINT32_MAX)),
                                record.Appearance);
        reader.skip(blockLength);
    }
}

void ReadRecord(TSourceReader& reader, TReadPlace& place, bool large, int r, TPSDLayerRecord& record) {
    place.context = "the file ends inside the record of layer " + std::to_string(r);
    record.Top = reader.i32be();
    record.Left = reader.i32be();
    record.Bottom = reader.i32be();
    record.Right = reader.i32be();
    const std::uint16_t channels = reader.u16be();
    if (channels > kMaxChannels)
        place.Fail("layer " + std::to_string(r) + " declares " + std::to_string(channels) +
                   " channels; at most " + std::to_string(kMaxChannels) + " are supported");
    record.ChannelCount = channels;
    for (std::uint16_t k = 0; k < channels; ++k) {
        record.ChannelInfo[k].ID = reader.i16be();
        record.ChannelInfo[k].Length = reader.length(large);
    }
    reader.skip(4); // blend mode signature, never compared
    const auto blend = reader.bytes(4);
    std::copy(blend.begin(), blend.end(), reinterpret_cast<std::uint8_t*>(record.BlendMode.data()));
    record.Opacity = reader.u8();
    record.Clipping = reader.u8();
    record.Flags = reader.u8();
    reader.skip(1); // filler
    record.ExtraLength = reader.i32be();
    const std::uint32_t maskLength = reader.u32be();
    record.Appearance.Masks = ReadLayerMasks(reader.peek(std::min(maskLength, kMostMaskDataRead)),
                                             ListsChannel(record, kChannelRealUserMask));
    reader.skip(maskLength);
    const std::uint32_t rangesLength = reader.u32be();
    record.Appearance.BlendIf =
        NonDefaultBlendingRanges(reader.peek(std::min(rangesLength, kMostBlendingRangesRead)));
    reader.skip(rangesLength);

    // The name is padded so that length byte plus name is a multiple of 4.
    const std::uint8_t length = reader.u8();
    const auto name = reader.bytes(length);
    record.StoredName.assign(reinterpret_cast<const char*>(name.data()),
                             std::min<std::size_t>(length, kMaxNameLength));
    reader.skip((4 - (length + 1u) % 4) % 4);

    std::optional<std::string> unicodeName;
    ReadInfoBlocks(reader, large, record, unicodeName);
    record.Name = ChooseLayerName(record.StoredName, unicodeName);

    const std::int64_t height = std::int64_t{record.Bottom} - record.Top;
    const std::int64_t width = std::int64_t{record.Right} - record.Left;
    record.Height = height > 0 ? static_cast<std::uint32_t>(height) : 0;
    record.Width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
}

// Looks through the global additional information, which follows the layer info and the global
// layer mask info and ends with the layer and mask section, for a 16-bit document's Lr16 block;
// true with reader at its data (a layer count, the records, the channel data) when it is there.
// Photoshop pads these blocks to 4 bytes, others to 2 or not at all: up to 3 zero bytes before
// a signature are taken for padding. Throws TReadPastEnd when the file ends before the section.
bool FindLayers16(TSourceReader& reader, bool large, std::uint64_t sectionEnd) {
    while (reader.position() < sectionEnd) {
        for (int padding = 0; padding < 3 && !AtBlockSignature(reader, large) && reader.remaining() > 0 &&
                              reader.peek(1)[0] == 0;
             ++padding)
            reader.skip(1);
        if (!AtBlockSignature(reader, large)) {
            if (reader.remaining() < kBlockSignature.size()) throw TReadPastEnd();
            return false;
        }
        std::uint64_t length = 0;
        const std::array<char, 4> key = ReadBlockHead(reader, large, length);
        if (SameKey(key, kLayers16Key)) return true;
        reader.skip(length);
    }
    return false;
}

} // namespace

TReadResult ReadLayerRecords(TSourceReader& reader, TReadPlace& place,
                             std::vector<TPSDLayerRecord>& records) {
    TReadResult read = ReadHeader(reader, place);
    if (read.Outcome == TReadOutcome::Refused) return read;
    // A large document (PSB) stores the lengths of its sections and channels in 8 bytes.
    const bool large = read.Header->IsLargeDocument();

    place.context = "the colour mode data is cut short";
    reader.skip(reader.u32be());
    place.context = "the image resources are cut short";
    reader.skip(reader.u32be());
    // A document that carries only its merged image stores a length of 0 here.
    place.context = "the file ends before the layer and mask section";
    const std::uint64_t sectionLength = reader.length(large);
    if (sectionLength == 0) return read;
    const std::uint64_t sectionEnd = reader.position() + std::min(sectionLength, ~std::uint64_t{0} >> 1);
    place.context = "the file ends before the layer information";
    const std::uint64_t infoLength = reader.length(large);
    const std::uint64_t infoEnd = reader.position() + infoLength;
    std::uint16_t stored = 0;
    if (infoLength != 0) {
        place.context = "the file ends before the layer count";
        stored = reader.u16be();
    }
    // Photoshop keeps a 16-bit document's layers in the global Lr16 block and stores no layer in
    // the layer info; other writers store them in the layer info, as at 8 bits.
    if (stored == 0 && read.Header->Depth == 16) {
        place.context = "the file ends inside the global layer information";
        if (infoEnd > reader.position()) reader.skip(infoEnd - reader.position());
        reader.skip(reader.u32be()); // global layer mask info
        if (!FindLayers16(reader, large, sectionEnd)) return read;
        place.context = "the file ends before the layer count";
        stored = reader.u16be();
    }
    if (stored == 0) return read;
    // A negative count says that the first alpha channel holds the merged transparency.
    const int count = stored > 32768 ? 65536 - stored : stored;
    if (count > kMaxLayers)
        place.Fail("the document has " + std::to_string(count) + " layers; at most " +
                   std::to_string(kMaxLayers) + " are supported");

    records.resize(static_cast<std::size_t>(count));
    for (int r = 1; r <= count; ++r)
        ReadRecord(reader, place, large, r, records[static_cast<std::size_t>(r - 1)]);
    NestSections(records);
    return read;
}

} // namespace psdkvx
