/*
 * Builds PSD and PSB files in memory from plain descriptions of layers, channels and blocks, and
 * holds the helpers that make such descriptions. WritePsd first encodes each channel, then writes
 * the layer records with the resulting byte counts, then the channel data in the same order, and
 * last a merged image of zeros. Parts preceded by their length are built in a buffer of their own,
 * so the length is known when it is written. Overrides in the description replace stored numbers
 * or bytes without changing what surrounds them, which lets a test make a file that contradicts
 * itself.
 */
#include "support/PsdWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace psdkvx::test {

namespace {

// A growing buffer that writes numbers high byte first, as PSD stores them. The wider writers are
// built on the narrower ones, so the byte order is settled in U16, U32 and U64.
class TBytes {
  public:
    // Keeps the low 8 bits and drops the rest. U16 relies on this: 0x1234 gives 0x12, then 0x34.
    void U8(std::uint32_t v) { out_.push_back(static_cast<std::uint8_t>(v)); }
    void U16(std::uint32_t v) {
        U8(v >> 8);
        U8(v);
    }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFFu);
    }
    // Negative values are stored in two's complement, so -1 becomes four bytes of 0xFF.
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v >> 32));
        U32(static_cast<std::uint32_t>(v));
    }
    // A length of 4 bytes, or of 8 in a large document.
    void Length(std::uint64_t v, bool wide) {
        if (wide)
            U64(v);
        else
            U32(static_cast<std::uint32_t>(v));
    }
    // Exactly n characters of text, cut or padded with zeros.
    void Chars(const std::string& text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            U8(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }
    void Append(const std::vector<std::uint8_t>& bytes) {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }
    // A PackBits row's byte count: 2 bytes, or 4 in a large document.
    void RowCount(std::size_t v, bool wide) {
        if (wide)
            U32(static_cast<std::uint32_t>(v));
        else
            U16(static_cast<std::uint32_t>(v));
    }
    // Returns a reference into this object. Functions that end with it and return a vector by
    // value hand out a copy, which outlives the buffer.
    std::vector<std::uint8_t>& Out() { return out_; }

  private:
    std::vector<std::uint8_t> out_;
};

// compressBound gives the largest size the result can have; compress2 then sets size to the real
// one, and the buffer is cut to it.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("zlib compression failed");
    packed.resize(size);
    return packed;
}

// How the document stores samples: bytes per sample, and bytes of each PackBits row count.
struct TStorage {
    std::size_t sampleBytes = 1;
    bool wideCounts = false;
};

// The channel's samples as stored bytes, Width x Height of them, each of sampleBytes.
std::vector<std::uint8_t> SampleBytes(const TTestChannel& channel, std::size_t pixels,
                                      std::size_t sampleBytes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels * sampleBytes);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Missing samples count as zero, so a fixture may give fewer than the rectangle needs, or
        // none.
        const std::uint8_t narrow = i < channel.samples.size() ? channel.samples[i] : 0;
        if (sampleBytes == 1) {
            bytes.push_back(narrow);
            continue;
        }
        // Wide samples, when given, win over the 8-bit ones. Otherwise multiplying by 257 repeats
        // the byte: 200 becomes 51400, which is 0xC8C8.
        const std::uint16_t wide = channel.wideSamples.empty()
                                       ? static_cast<std::uint16_t>(narrow * 257)
                                       : (i < channel.wideSamples.size() ? channel.wideSamples[i] : 0);
        bytes.push_back(static_cast<std::uint8_t>(wide >> 8));
        bytes.push_back(static_cast<std::uint8_t>(wide));
    }
    return bytes;
}

// The channel's stored bytes, compression code first.
std::vector<std::uint8_t> EncodeChannel(const TTestChannel& channel, std::uint32_t width,
                                        std::uint32_t height, const TStorage& storage) {
    // Stored bytes bypass the coding, the sample size and the rectangle; they must begin with the
    // compression code if the file is to have one.
    if (channel.storedBytes) return *channel.storedBytes;
    TBytes out;
    out.U16(static_cast<std::uint16_t>(channel.coding));
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    // A channel without pixels is the 2-byte code alone, whatever its coding. The group records
    // made below are stored this way.
    if (pixels == 0) return out.Out();
    const std::vector<std::uint8_t> samples = SampleBytes(channel, pixels, storage.sampleBytes);
    const std::size_t rowBytes = std::size_t{width} * storage.sampleBytes;
    switch (channel.coding) {
    case TChannelCoding::Raw:
        out.Append(samples);
        break;
    case TChannelCoding::PackBits: {
        // Rows of bytes, 2 x Width of them at 16 bits.
        std::vector<std::vector<std::uint8_t>> rows;
        // All rows are packed before anything is written, because the counts of all rows stand
        // ahead of the first row's data.
        for (std::uint32_t y = 0; y < height; ++y)
            rows.push_back(PackBitsRow(samples.data() + y * rowBytes, rowBytes));
        for (const auto& row : rows)
            out.RowCount(row.size(), storage.wideCounts);
        for (const auto& row : rows)
            out.Append(row);
        break;
    }
    case TChannelCoding::Zip:
        out.Append(Deflate(samples));
        break;
    case TChannelCoding::ZipPredicted: {
        // Each sample after the first of its row as its difference to the one before.
        std::vector<std::uint8_t> deltas = samples;
        // Differences are taken from the untouched samples, not from the row being changed, so
        // each one refers to the original neighbour. At 8 bits, 10, 12, 11 becomes 10, 2, 255; the
        // first sample of each row stays as it is.
        const std::size_t step = storage.sampleBytes;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* source = samples.data() + y * rowBytes;
            std::uint8_t* row = deltas.data() + y * rowBytes;
            for (std::size_t x = 1; x < width; ++x) {
                if (step == 1) {
                    row[x] = static_cast<std::uint8_t>(source[x] - source[x - 1]);
                    continue;
                }
                // At 16 bits whole samples are subtracted, not their bytes: 0x00FF followed by
                // 0x0100 gives the difference 0x0001.
                const auto at = [&](std::size_t i) {
                    return static_cast<std::uint16_t>((source[i * 2] << 8) | source[i * 2 + 1]);
                };
                const auto delta = static_cast<std::uint16_t>(at(x) - at(x - 1));
                row[x * 2] = static_cast<std::uint8_t>(delta >> 8);
                row[x * 2 + 1] = static_cast<std::uint8_t>(delta);
            }
        }
        out.Append(Deflate(deltas));
        break;
    }
    }
    return out.Out();
}

// Whether a block's length takes 8 bytes in a large document.
bool WideBlock(const TTestBlock& block) {
    // Callers combine the answer with the document being large; in a version 1 file every block
    // length takes 4 bytes. The keys are compared as text, since block.key is a std::string.
    static const char* const wide[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                       "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    return block.signature == "8B64" ||
           std::find(std::begin(wide), std::end(wide), block.key) != std::end(wide);
}

// Everything of a record after the extra-data length field.
std::vector<std::uint8_t> ExtraData(const TTestLayer& layer, bool large) {
    // The order is fixed: mask data, blending ranges, name, blocks. An empty mask or range field
    // still writes its length of 0, as a reader finds the next part by it.
    TBytes out;
    out.U32(static_cast<std::uint32_t>(layer.maskData.size()));
    out.Append(layer.maskData);
    out.U32(static_cast<std::uint32_t>(layer.blendingRanges.size()));
    out.Append(layer.blendingRanges);
    // The name is padded so that length byte plus name is a multiple of 4.
    const std::size_t length = std::min<std::size_t>(layer.name.size(), 255);
    // The length is one byte, so a name is cut at 255 bytes. A name of 5 bytes takes 6 with its
    // length and gets 2 zeros; an empty one takes 1 and gets 3.
    out.U8(static_cast<std::uint32_t>(length));
    out.Chars(layer.name, length);
    for (std::size_t padded = length + 1; padded % 4 != 0; ++padded)
        out.U8(0);
    for (const auto& block : layer.blocks) {
        out.Chars(block.signature, 4);
        out.Chars(block.key, 4);
        out.Length(block.data.size(), large && WideBlock(block));
        out.Append(block.data);
    }
    return out.Out();
}

// Gives 4 bytes for the type alone, or 12 with the signature and the blend key "pass". Folders use
// the long form and closing markers the short one.
std::vector<std::uint8_t> SectionBlockData(std::uint32_t type, bool withBlendKey) {
    TBytes out;
    out.U32(type);
    if (withBlendKey) {
        out.Chars("8BIM", 4);
        out.Chars("pass", 4);
    }
    return out.Out();
}

} // namespace

std::vector<std::uint8_t> MaskData(const TTestMask& first, const std::optional<TTestMask>& real,
                                   const TTestMaskParameters& parameters) {
    TBytes out;
    const auto rectangle = [&](const TTestMask& mask) {
        out.I32(mask.top);
        out.I32(mask.left);
        out.I32(mask.bottom);
        out.I32(mask.right);
    };
    const bool anyParameter = parameters.userDensity || parameters.userFeather || parameters.vectorDensity ||
                              parameters.vectorFeather;
    rectangle(first);
    out.U8(first.defaultColour);
    // Bit 16 announces the parameters and is added here, so a fixture need not set it: flags 2
    // with a density given is stored as 18.
    out.U8(first.flags | (anyParameter ? 16 : 0));
    // The second part has its flags before the colour and its rectangle last, the reverse of the
    // first record.
    if (real) {
        out.U8(real->flags);
        out.U8(real->defaultColour);
        rectangle(*real);
    }
    if (anyParameter) {
        // The double's bits are copied into an integer and written high half first, so 1.0 starts
        // with the bytes 3F F0.
        const auto dbl = [&](double value) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            out.U32(static_cast<std::uint32_t>(bits >> 32));
            out.U32(static_cast<std::uint32_t>(bits));
        };
        // This byte tells which values follow, and they must follow in the order of its bits. A
        // user density with a vector feather gives 1 + 8 = 9, then 1 byte and 8 bytes.
        out.U8((parameters.userDensity ? 1 : 0) | (parameters.userFeather ? 2 : 0) |
               (parameters.vectorDensity ? 4 : 0) | (parameters.vectorFeather ? 8 : 0));
        if (parameters.userDensity) out.U8(*parameters.userDensity);
        if (parameters.userFeather) dbl(*parameters.userFeather);
        if (parameters.vectorDensity) out.U8(*parameters.vectorDensity);
        if (parameters.vectorFeather) dbl(*parameters.vectorFeather);
    }
    // The first record alone is 16 + 2 = 18 bytes and gets 2 zeros. With a second record the size
    // is at least 36, and nothing is added.
    while (out.Out().size() < 20)
        out.U8(0);
    return out.Out();
}

// The size comes from the mask's rectangle, and WritePsd prefers it to the layer's. An empty or
// inverted rectangle gives 0, so the channel is stored without samples.
TTestChannel MaskChannel(std::int16_t id, const TTestMask& mask, std::vector<std::uint8_t> samples,
                         TChannelCoding coding) {
    TTestChannel channel{id, coding, std::move(samples), {}, {}};
    channel.width = mask.right > mask.left ? static_cast<std::uint32_t>(mask.right - mask.left) : 0;
    channel.height = mask.bottom > mask.top ? static_cast<std::uint32_t>(mask.bottom - mask.top) : 0;
    return channel;
}

// The value is the first of four data bytes; the other three are zero.
TTestBlock FillOpacityBlock(std::uint8_t opacity) {
    return {"iOpa", {opacity, 0, 0, 0}};
}

TTestBlock KnockoutBlock(std::uint8_t knockout) {
    return {"knko", {knockout, 0, 0, 0}};
}

// An empty blend key leaves out the signature too, so the data is 4 bytes instead of 12.
TTestBlock SectionBlock(std::uint32_t type, const std::string& blendKey) {
    TBytes out;
    out.U32(type);
    if (!blendKey.empty()) {
        out.Chars("8BIM", 4);
        out.Chars(blendKey, 4);
    }
    return {"lsct", out.Out()};
}

TTestBlock UnicodeNameBlock(const std::u16string& units, std::optional<std::uint32_t> storedCount,
                            std::size_t padding) {
    TBytes out;
    // The count is in UTF-16 units, so a character stored as a surrogate pair counts as two. A
    // given storedCount changes this number alone; all units are still written.
    out.U32(storedCount ? *storedCount : static_cast<std::uint32_t>(units.size()));
    for (char16_t unit : units)
        out.U16(unit);
    for (std::size_t i = 0; i < padding; ++i)
        out.U8(0);
    return {"luni", out.Out()};
}

// The channels are added in the order -1, 0, 1, 2, and GreyLayer depends on it. Wide samples are
// left empty, so the same layer also serves a 16-bit document, where its bytes are widened on
// writing.
TTestLayer TTestLayer::Solid(const std::string& name, std::int32_t left, std::int32_t top,
                             std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                             std::uint8_t b, std::optional<std::uint8_t> alpha, TChannelCoding coding) {
    TTestLayer layer;
    layer.name = name;
    layer.left = left;
    layer.top = top;
    layer.right = left + static_cast<std::int32_t>(width);
    layer.bottom = top + static_cast<std::int32_t>(height);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (alpha) layer.channels.push_back({-1, coding, std::vector<std::uint8_t>(pixels, *alpha), {}, {}});
    layer.channels.push_back({0, coding, std::vector<std::uint8_t>(pixels, r), {}, {}});
    layer.channels.push_back({1, coding, std::vector<std::uint8_t>(pixels, g), {}, {}});
    layer.channels.push_back({2, coding, std::vector<std::uint8_t>(pixels, b), {}, {}});
    return layer;
}

// The rectangle stays empty, so each of the four channels is written as its compression code with
// no samples.
TTestLayer TTestLayer::GroupFolder(const std::string& name, std::uint8_t flags) {
    TTestLayer layer;
    layer.name = name;
    layer.flags = flags;
    layer.blendKey = "pass";
    for (std::int16_t id = -1; id <= 2; ++id)
        layer.channels.push_back({id, TChannelCoding::Raw, {}, {}, {}});
    layer.blocks.push_back({"lsct", SectionBlockData(1, true)});
    return layer;
}

// Unlike a folder record, this one keeps the layer's default blend key, and its section block has
// no blend key.
TTestLayer TTestLayer::GroupEnd(const std::string& name, std::uint8_t flags) {
    TTestLayer layer;
    layer.name = name;
    layer.flags = flags;
    for (std::int16_t id = -1; id <= 2; ++id)
        layer.channels.push_back({id, TChannelCoding::Raw, {}, {}, {}});
    layer.blocks.push_back({"lsct", SectionBlockData(3, false)});
    return layer;
}

// Works on a copy. The alpha channel gets 255 and the others the grey; the new 1 x 1 rectangle is
// what makes these samples count, as the channels take their size from it.
TTestLayer TTestLayer::WithOnePixel(std::uint8_t grey) const {
    TTestLayer layer = *this;
    layer.top = layer.left = 0;
    layer.bottom = layer.right = 1;
    for (TTestChannel& channel : layer.channels)
        channel.samples = {channel.id == -1 ? std::uint8_t{255} : grey};
    return layer;
}

TTestDocument FoldersWithPixelsOfOneName() {
    TTestDocument doc;
    // Layers are listed from the bottom up, so a group begins with its closing marker and ends
    // with its folder. The four greys differ, which lets a test tell the four records apart.
    doc.layers = {TTestLayer::GroupEnd("").WithOnePixel(10),
                  TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1),
                  TTestLayer::GroupFolder("First").WithOnePixel(20),
                  TTestLayer::GroupEnd("").WithOnePixel(30),
                  TTestLayer::Solid("B", 0, 0, 2, 2, 1, 1, 1),
                  TTestLayer::GroupFolder("Second").WithOnePixel(40)};
    return doc;
}

TTestDocument GreyDocument(std::uint16_t depth) {
    TTestDocument document;
    document.mode = 1;
    document.channels = 1;
    document.depth = depth;
    return document;
}

TTestLayer GreyLayer(const std::string& name, std::int32_t left, std::int32_t top, std::uint32_t width,
                     std::uint32_t height, std::uint8_t grey, std::optional<std::uint8_t> alpha,
                     TChannelCoding coding) {
    TTestLayer layer = TTestLayer::Solid(name, left, top, width, height, grey, grey, grey, alpha, coding);
    // Solid puts alpha first, if there is any, and the red channel next, so cutting the list
    // leaves the grey in channel 0.
    layer.channels.resize(alpha ? 2 : 1); // -1 and 0, or 0 alone
    return layer;
}

// Writes the header, two empty sections, the layer section and the merged image, in that order.
// Version 2 widens section and channel lengths to 8 bytes and row counts to 4.
std::vector<std::uint8_t> WritePsd(const TTestDocument& document) {
    const bool large = document.version == 2;
    const TStorage storage{document.depth == 16 ? std::size_t{2} : std::size_t{1}, large};
    TBytes out;
    out.Chars("8BPS", 4);
    out.U16(document.version);
    // An empty text of 6 characters writes the header's six reserved zero bytes.
    out.Chars("", 6);
    out.U16(document.channels);
    out.U32(document.height);
    out.U32(document.width);
    out.U16(document.depth);
    out.U16(document.mode);
    out.U32(0); // colour mode data
    out.U32(0); // image resources

    if (document.noLayerSection) {
        out.Length(0, large);
    } else {
        TBytes info;
        // A stored count of the fixture's own replaces the number here, while the records that
        // follow are still those of the layer list.
        info.U16(document.storedLayerCount ? *document.storedLayerCount
                                           : static_cast<std::uint32_t>(document.layers.size()));
        // Channels are encoded ahead of the records because each record holds its channels' byte
        // counts, while the data comes after the last record. The outer index is the layer, the
        // inner one the channel.
        std::vector<std::vector<std::vector<std::uint8_t>>> channelData;
        for (const auto& layer : document.layers) {
            auto& encoded = channelData.emplace_back();
            for (const auto& channel : layer.channels)
                encoded.push_back(EncodeChannel(channel, channel.width.value_or(layer.Width()),
                                                channel.height.value_or(layer.Height()), storage));
        }
        for (std::size_t l = 0; l < document.layers.size(); ++l) {
            const TTestLayer& layer = document.layers[l];
            info.I32(layer.top);
            info.I32(layer.left);
            info.I32(layer.bottom);
            info.I32(layer.right);
            info.U16(static_cast<std::uint32_t>(layer.channels.size()));
            for (std::size_t c = 0; c < layer.channels.size(); ++c) {
                const TTestChannel& channel = layer.channels[c];
                info.U16(static_cast<std::uint16_t>(channel.id));
                // The count includes the 2 bytes of the compression code, as EncodeChannel returns
                // them with the data.
                info.Length(channel.lengthOverride ? *channel.lengthOverride : channelData[l][c].size(),
                            large);
            }
            info.Chars("8BIM", 4);
            info.Chars(layer.blendKey, 4);
            info.U8(layer.opacity);
            info.U8(layer.clipping);
            info.U8(layer.flags);
            info.U8(0); // filler
            const std::vector<std::uint8_t> extra = ExtraData(layer, large);
            info.I32(layer.extraLengthOverride ? *layer.extraLengthOverride
                                               : static_cast<std::int32_t>(extra.size()));
            info.Append(extra);
        }
        // A reader finds a channel by adding up the lengths in the records, so the order here must
        // be that of the records.
        for (const auto& layerData : channelData)
            for (const auto& channel : layerData)
                info.Append(channel);
        // The padding byte is added before the info's length is taken, so that length includes it.
        if (info.Out().size() % 2 != 0) info.U8(0);

        TBytes section;
        if (document.layersInLr16) {
            section.Length(0, large); // the layer info: empty
            section.U32(0);           // global layer mask info
            std::vector<TTestBlock> blocks = document.globalBlocks;
            blocks.push_back({"Lr16", info.Out()});
            for (const TTestBlock& block : blocks) {
                section.Chars(block.signature, 4);
                section.Chars(block.key, 4);
                section.Length(block.data.size(), large && WideBlock(block));
                section.Append(block.data);
                // Zeros bring the section to a multiple of 4 but are not part of the block's
                // stored length. What precedes the data is itself a multiple of 4, so the padding
                // depends on the data's size alone: 5 bytes get 3 zeros.
                while (section.Out().size() % 4 != 0)
                    section.U8(0);
            }
        } else {
            section.Length(info.Out().size(), large);
            section.Append(info.Out());
            section.U32(0); // global layer mask info
        }
        out.Length(section.Out().size(), large);
        out.Append(section.Out());
    }

    // The merged image: PackBits rows of zeros keep small documents small.
    const std::vector<std::uint8_t> zeroRow(std::size_t{document.width} * storage.sampleBytes, 0);
    // All rows are alike, so one is packed and repeated. For 64 zero bytes it is the two bytes 193
    // and 0.
    const std::vector<std::uint8_t> packedRow = PackBitsRow(zeroRow.data(), zeroRow.size());
    // The merged image is stored channel after channel, so there are height rows for each channel:
    // 64 x 3 = 192 in a default document.
    const std::size_t rows = static_cast<std::size_t>(document.height) * document.channels;
    // Code 1 is PackBits. It stands once for the whole image, followed by the counts of all rows
    // and then the rows.
    out.U16(1);
    for (std::size_t r = 0; r < rows; ++r)
        out.RowCount(packedRow.size(), large);
    for (std::size_t r = 0; r < rows; ++r)
        out.Append(packedRow);
    return out.Out();
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in its error state, and flushing brings out errors
    // of data still buffered, so this one test covers all three.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    // These iterators read the raw bytes; formatted reading would skip those that look like white
    // space.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Alternates repeat runs and literal runs, each of at most 128 bytes. The row 5 5 7 7 7 becomes 1,
// 5, 5 (two literal bytes), then 254, 7 (three times 7).
std::vector<std::uint8_t> PackBitsRow(const std::uint8_t* row, std::size_t width) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < width) {
        std::size_t run = 1;
        while (i + run < width && run < 128 && row[i + run] == row[i])
            ++run;
        // A pair becomes a repeat run only at the end of the row; elsewhere it joins the literal
        // bytes, which saves starting another run.
        if (run >= 3 || (run == 2 && i + run == width)) {
            out.push_back(static_cast<std::uint8_t>(257 - run)); // header -(run-1)
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // A literal run lasts until three equal bytes start a repeat run.
        std::size_t start = i;
        std::size_t count = 0;
        // The first pass cannot break, since three equal bytes here would have been taken as a
        // repeat run above. So count is at least 1, the header below does not wrap, and the outer
        // loop moves on. Near the end of the row the bounds test skips the comparison, and the
        // last two bytes join the literal run if it has room.
        while (i < width && count < 128) {
            if (i + 2 < width && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++count;
        }
        out.push_back(static_cast<std::uint8_t>(count - 1));
        out.insert(out.end(), row + start, row + start + count);
    }
    return out;
}

} // namespace psdkvx::test
