#include "PSDUnit.h"

#include "ByteReader.h"
#include "platform/FileContents.h"
#include "platform/OrderedPool.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace psdkvx {

namespace {

constexpr std::array<std::uint8_t, 4> kFileSignature{'8', 'B', 'P', 'S'};  // first bytes of every PSD file
constexpr std::array<std::uint8_t, 4> kBlockSignature{'8', 'B', 'I', 'M'}; // opens an additional-info block
constexpr std::uint16_t kPsdVersion = 1; // 2 would be the large-document format
constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kDepth8 = 8;

constexpr std::int16_t kChannelAlpha = -1; // transparency; 0, 1 and 2 are red, green and blue
constexpr std::int16_t kChannelBlue = 2;

constexpr std::int16_t kCodeRaw = 0;
constexpr std::int16_t kCodePackBits = 1;
constexpr std::int16_t kCodeZip = 2;
constexpr std::int16_t kCodeZipPredicted = 3;

// The most samples one stored byte can decode to, used to refuse sizes the data cannot back:
// a 2-byte PackBits repeat run gives 128 samples; deflate's best ratio is about 1032:1.
constexpr std::uint64_t kPackBitsSamplesPerByte = 64;
constexpr std::uint64_t kZipSamplesPerByte = 1032;
// Pixels a document may declare beyond what its channel data backs (layers whose channels
// store nothing decode to black); shared by all layers so that many of them cannot add up.
constexpr std::uint64_t kUnbackedPixelBudget = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxLayerPixels = std::uint64_t{1} << 28;

std::uint16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

bool IsDecodedChannel(std::int16_t id) {
    return id >= kChannelAlpha && id <= kChannelBlue;
}

// Copies one decoded row to the samples its channel fills.
void StoreRow(TPNGObject& image, std::int16_t id, std::uint32_t y, const std::uint8_t* row) {
    const std::uint32_t width = image.Width();
    if (id == kChannelAlpha) {
        std::memcpy(image.AlphaRow(y), row, width);
        return;
    }
    std::uint8_t* target = image.ColourRow(y) + id;
    for (std::uint32_t x = 0; x < width; ++x)
        target[static_cast<std::size_t>(x) * 3] = row[x];
}

class TInflater {
  public:
    explicit TInflater(std::span<const std::uint8_t> input) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        ok_ = inflateInit(&stream_) == Z_OK;
    }
    ~TInflater() {
        if (ok_) inflateEnd(&stream_);
    }
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    // Fills the whole of out; false when the stream is corrupt or ends first.
    bool Fill(std::uint8_t* out, std::uint32_t size) {
        if (!ok_) return false;
        stream_.next_out = out;
        stream_.avail_out = size;
        while (stream_.avail_out > 0) {
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) return stream_.avail_out == 0;
            if (result != Z_OK) return false;
        }
        return true;
    }

    // Inflates up to size bytes into out; returns how many came before the stream ended or broke.
    std::uint32_t Take(std::uint8_t* out, std::uint32_t size) {
        if (!ok_) return 0;
        stream_.next_out = out;
        stream_.avail_out = size;
        while (stream_.avail_out > 0) {
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result != Z_OK) break;
        }
        return size - stream_.avail_out;
    }

  private:
    z_stream stream_{};
    bool ok_ = false;
};

class TReader {
  public:
    TReader(std::span<const std::uint8_t> data, const std::string& name, bool onlyLayerInfo)
        : data_(data), reader_(data), name_(name), onlyLayerInfo_(onlyLayerInfo) {}

    // False when the file is not a document this program reads.
    bool Read(std::vector<TPSDLayerRecord>& records) {
        try {
            return ReadDocument(records);
        } catch (const TReadPastEnd&) {
            Damaged(context_);
        }
    }

  private:
    [[noreturn]] void Fail(const std::string& problem) const { throw EPSDError(name_ + ": " + problem); }
    [[noreturn]] void Damaged(const std::string& where) const {
        Fail("the file is damaged or truncated (" + where + ")");
    }
    static std::string Channel(int layer, std::int16_t id) {
        return "layer " + std::to_string(layer) + ", channel " + std::to_string(id);
    }
    static std::string Size(const TPSDLayerRecord& record) {
        return std::to_string(record.Width) + " x " + std::to_string(record.Height) + " pixels";
    }

    bool ReadDocument(std::vector<TPSDLayerRecord>& records) {
        if (data_.size() < kFileSignature.size() ||
            !std::equal(kFileSignature.begin(), kFileSignature.end(), data_.begin()))
            return false;
        context_ = "the header is cut short";
        reader_.skip(kFileSignature.size());
        const std::uint16_t version = reader_.u16be();
        reader_.skip(6); // reserved
        reader_.skip(2); // channels of the merged image
        reader_.skip(8); // height and width of the document
        const std::uint16_t depth = reader_.u16be();
        const std::uint16_t mode = reader_.u16be();
        if (version != kPsdVersion || mode != kModeRgb || depth != kDepth8) return false;

        context_ = "the colour mode data is cut short";
        reader_.skip(reader_.u32be());
        context_ = "the image resources are cut short";
        reader_.skip(reader_.u32be());
        // A document that carries only its merged image stores a length of 0 here.
        context_ = "the file ends before the layer and mask section";
        if (reader_.u32be() == 0) return true;
        context_ = "the file ends before the layer information";
        if (reader_.u32be() == 0) return true;
        context_ = "the file ends before the layer count";
        // A negative count says that the first alpha channel holds the merged transparency.
        const std::uint16_t stored = reader_.u16be();
        const int count = stored > 32768 ? 65536 - stored : stored;
        if (count > kMaxLayers)
            Fail("the document has " + std::to_string(count) + " layers; at most " +
                 std::to_string(kMaxLayers) + " are supported");

        records.resize(static_cast<std::size_t>(count));
        for (int r = 1; r <= count; ++r)
            ReadRecord(r, records[static_cast<std::size_t>(r - 1)]);
        if (onlyLayerInfo_) return true;

        // The file is walked in order to find each channel; the layers are then decoded on
        // every core, since each one writes only its own image.
        std::vector<TLayerChannels> carved(static_cast<std::size_t>(count));
        for (int r = 1; r <= count; ++r)
            carved[static_cast<std::size_t>(r - 1)] = CarveLayer(r, records[static_cast<std::size_t>(r - 1)]);
        DecodeLayers(records, carved);
        return true;
    }

    using TLayerChannels = std::array<std::span<const std::uint8_t>, kMaxChannels>;

    void DecodeLayers(std::vector<TPSDLayerRecord>& records,
                      const std::vector<TLayerChannels>& carved) const {
        // Reported failures stay those of the first damaged layer in the file.
        RunInOrder(records.size(), 0,
                   [&](std::size_t i) { DecodeImage(static_cast<int>(i + 1), records[i], carved[i]); });
    }

    void ReadRecord(int r, TPSDLayerRecord& record) {
        context_ = "the file ends inside the record of layer " + std::to_string(r);
        record.Top = reader_.i32be();
        record.Left = reader_.i32be();
        record.Bottom = reader_.i32be();
        record.Right = reader_.i32be();
        const std::uint16_t channels = reader_.u16be();
        if (channels > kMaxChannels)
            Fail("layer " + std::to_string(r) + " declares " + std::to_string(channels) +
                 " channels; at most " + std::to_string(kMaxChannels) + " are supported");
        record.ChannelCount = channels;
        for (std::uint16_t k = 0; k < channels; ++k) {
            record.ChannelInfo[k].ID = reader_.i16be();
            record.ChannelInfo[k].Length = reader_.i32be();
        }
        reader_.skip(4); // blend mode signature, never compared
        const auto blend = reader_.bytes(4);
        std::copy(blend.begin(), blend.end(), reinterpret_cast<std::uint8_t*>(record.BlendMode.data()));
        record.Opacity = reader_.u8();
        record.Clipping = reader_.u8();
        record.Flags = reader_.u8();
        reader_.skip(1); // filler
        record.ExtraLength = reader_.i32be();
        reader_.skip(reader_.u32be()); // layer mask data
        reader_.skip(reader_.u32be()); // blending ranges

        // The name is padded so that length byte plus name is a multiple of 4.
        const std::uint8_t length = reader_.u8();
        const auto name = reader_.bytes(length);
        record.Name.assign(reinterpret_cast<const char*>(name.data()),
                           std::min<std::size_t>(length, kMaxNameLength));
        reader_.skip((4 - (length + 1u) % 4) % 4);

        // Only the signature test ends the block list; the extra-data length does not bound it.
        while (reader_.remaining() >= kBlockSignature.size()) {
            const auto signature = reader_.peek(kBlockSignature.size());
            if (!std::equal(signature.begin(), signature.end(), kBlockSignature.begin())) break;
            reader_.skip(kBlockSignature.size());
            const auto key = reader_.bytes(4);
            const auto keyEnd = std::find(key.begin(), key.end(), std::uint8_t{0});
            record.Extras.append(key.begin(), keyEnd);
            record.Extras += ' ';
            const auto block = reader_.bytes(reader_.u32be());
            const bool section =
                std::equal(key.begin(), key.end(), "lsct") || std::equal(key.begin(), key.end(), "lsdk");
            if (section && block.size() >= 4)
                record.SectionType = static_cast<std::int32_t>((std::uint32_t{Word(block.data())} << 16) |
                                                               Word(block.data() + 2));
        }

        const std::int64_t height = std::int64_t{record.Bottom} - record.Top;
        const std::int64_t width = std::int64_t{record.Right} - record.Left;
        record.Height = height > 0 ? static_cast<std::uint32_t>(height) : 0;
        record.Width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    }

    // Most pixels the channel's stored bytes could decode to, at most `wanted`. Zip data can
    // hold a thousand samples per byte, so it is inflated once without keeping anything to learn
    // what it really holds: a small file cannot make the image allocate gigabytes.
    static std::uint64_t BackedPixels(std::span<const std::uint8_t> channel, std::uint64_t wanted) {
        if (channel.size() < 2) return 0;
        const std::uint64_t payload = channel.size() - 2;
        switch (static_cast<std::int16_t>(Word(channel.data()))) {
        case kCodeRaw:
            return payload;
        case kCodePackBits:
            return payload * kPackBitsSamplesPerByte;
        case kCodeZip:
        case kCodeZipPredicted:
            return std::min(payload * kZipSamplesPerByte, InflatedSize(channel.subspan(2), wanted));
        default:
            return 0;
        }
    }

    // Bytes the zlib stream inflates to, counting no further than limit.
    static std::uint64_t InflatedSize(std::span<const std::uint8_t> data, std::uint64_t limit) {
        TInflater inflater(data);
        std::array<std::uint8_t, 16384> scratch;
        std::uint64_t total = 0;
        while (total < limit) {
            const auto step =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(scratch.size(), limit - total));
            const std::uint32_t got = inflater.Take(scratch.data(), step);
            total += got;
            if (got < step) break;
        }
        return total;
    }

    // Each channel is exactly its Length bytes, whatever its rows need; carving them all first
    // also finds a Length past the end of the file before anything is allocated.
    TLayerChannels CarveLayer(int r, const TPSDLayerRecord& record) {
        TLayerChannels channels{};
        for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
            const TChannelInfo& info = record.ChannelInfo[k];
            context_ = Channel(r, info.ID) + ": the channel's data runs past the end of the file";
            channels[k] = reader_.bytes(static_cast<std::uint32_t>(info.Length));
        }
        const std::uint64_t pixels = std::uint64_t{record.Width} * record.Height;
        if (pixels > kMaxLayerPixels)
            Fail("layer " + std::to_string(r) + " is " + Size(record) + "; at most " +
                 std::to_string(kMaxLayerPixels) + " pixels are supported");
        std::uint64_t backed = 0;
        for (std::uint16_t k = 0; k < record.ChannelCount; ++k)
            if (IsDecodedChannel(record.ChannelInfo[k].ID))
                backed = std::max(backed, BackedPixels(channels[k], pixels));
        const std::uint64_t unbacked = pixels > backed ? pixels - backed : 0;
        if (unbacked > unbackedBudget_)
            Fail("layer " + std::to_string(r) + " is " + Size(record) +
                 ", more than its channel data could fill");
        unbackedBudget_ -= unbacked;
        return channels;
    }

    void DecodeImage(int r, TPSDLayerRecord& record, const TLayerChannels& channels) const {
        const std::uint64_t pixels = std::uint64_t{record.Width} * record.Height;
        std::vector<std::uint8_t> row;
        try {
            record.Image = TPNGObject::NewImage(record.Width, record.Height);
            if (pixels > 0) row.resize(record.Width);
            for (std::uint16_t k = 0; k < record.ChannelCount; ++k)
                DecodeChannel(r, record, record.ChannelInfo[k].ID, channels[k], row);
        } catch (const EImageTooLarge&) {
            record.Image.reset();
            Fail("layer " + std::to_string(r) + " (" + Size(record) +
                 ") is too large for the memory available");
        } catch (const std::bad_alloc&) {
            record.Image.reset();
            Fail("layer " + std::to_string(r) + " (" + Size(record) +
                 ") is too large for the memory available");
        }

        // Alpha stays only where it makes some pixel fully transparent.
        TPNGObject& image = *record.Image;
        if (record.Width > 0 && image.IsTransparent()) {
            bool transparent = false;
            for (std::uint32_t y = 0; y < image.Height() && !transparent; ++y) {
                const std::uint8_t* alpha = image.AlphaRow(y);
                transparent =
                    std::find(alpha, alpha + image.Width(), std::uint8_t{0}) != alpha + image.Width();
            }
            if (!transparent) image.DropAlphaPlane();
        }
    }

    void DecodeChannel(int r, TPSDLayerRecord& record, std::int16_t id, std::span<const std::uint8_t> data,
                       std::vector<std::uint8_t>& row) const {
        // A Length of 0 stores nothing, not even a code: the samples stay 0 and alpha stays absent.
        if (!IsDecodedChannel(id) || data.empty()) return;
        const std::string where = Channel(r, id);
        if (data.size() < 2) Damaged(where + ": Length 1 cannot hold the compression code");
        const auto code = static_cast<std::int16_t>(Word(data.data()));
        if (code < kCodeRaw || code > kCodeZipPredicted)
            Damaged(where + ": unknown compression code " + std::to_string(code));
        record.Compression = code;
        TPNGObject& image = *record.Image;
        if (id == kChannelAlpha) image.AddAlphaPlane();
        const std::uint32_t width = record.Width;
        const std::uint32_t height = record.Height;
        if (width == 0 || height == 0) return;

        try {
            DecodeRows(where, image, id, code, TByteReader(data.subspan(2)), row);
        } catch (const TReadPastEnd&) {
            Damaged(where + ": row data runs past the channel's length");
        }
    }

    void DecodeRows(const std::string& where, TPNGObject& image, std::int16_t id, std::int16_t code,
                    TByteReader channel, std::vector<std::uint8_t>& row) const {
        const std::uint32_t width = image.Width();
        const std::uint32_t height = image.Height();
        switch (code) {
        case kCodeRaw:
            for (std::uint32_t y = 0; y < height; ++y)
                StoreRow(image, id, y, channel.bytes(width).data());
            break;
        case kCodePackBits: {
            const std::uint8_t* counts = channel.bytes(std::size_t{2} * height).data();
            for (std::uint32_t y = 0; y < height; ++y) {
                const auto packed = channel.bytes(Word(counts + std::size_t{2} * y));
                std::fill(row.begin(), row.end(), std::uint8_t{0});
                UnPackBits(packed.data(), row.data(), static_cast<std::uint32_t>(packed.size()), width);
                StoreRow(image, id, y, row.data());
            }
            break;
        }
        default: {
            TInflater inflater(channel.bytes(channel.remaining()));
            for (std::uint32_t y = 0; y < height; ++y) {
                if (!inflater.Fill(row.data(), width))
                    Damaged(where + ": the zip data is corrupt or ends short");
                // Predicted rows store each sample as its difference to the one before.
                if (code == kCodeZipPredicted)
                    for (std::uint32_t x = 1; x < width; ++x)
                        row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
                StoreRow(image, id, y, row.data());
            }
            break;
        }
        }
    }

    std::span<const std::uint8_t> data_;
    TByteReader reader_;
    const std::string& name_;
    bool onlyLayerInfo_;
    std::string context_; // what a read running past the end means at this point
    std::uint64_t unbackedBudget_ = kUnbackedPixelBudget;
};

} // namespace

void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo) {
    const TFileContents file(FileName);
    LoadPSDFromMemory(file.Bytes(), FileName, LayerCount, Layers, OnlyLayerInfo);
}

void LoadPSDFromMemory(std::span<const std::uint8_t> Data, const std::string& DisplayName,
                       std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers, bool OnlyLayerInfo) {
    // Read into a table of our own and hand it over only when all went well.
    std::vector<TPSDLayerRecord> records;
    if (!TReader(Data, DisplayName, OnlyLayerInfo).Read(records)) return;
    for (std::size_t i = 0; i < records.size(); ++i)
        Layers[static_cast<int>(i) + 1] = std::move(records[i]);
    LayerCount = static_cast<std::uint16_t>(records.size());
}

void UnPackBits(const std::uint8_t* Packed, std::uint8_t* Row, std::uint32_t PackedCount,
                std::uint32_t RowWidth) {
    std::uint32_t left = PackedCount; // packed bytes not yet taken
    std::uint32_t room = RowWidth;    // row bytes not yet filled
    while (room > 0 && left > 0) {
        const auto header = static_cast<std::int8_t>(*Packed++);
        --left;
        if (header >= 0) {
            const std::uint32_t count = std::min({static_cast<std::uint32_t>(header) + 1, room, left});
            std::memcpy(Row, Packed, count);
            Packed += count;
            Row += count;
            left -= count;
            room -= count;
        } else if (header != -128) { // -128 is a no-op
            if (left == 0) break;
            const std::uint32_t count = std::min(static_cast<std::uint32_t>(1 - header), room);
            std::memset(Row, *Packed++, count);
            --left;
            Row += count;
            room -= count;
        }
    }
}

} // namespace psdkvx
