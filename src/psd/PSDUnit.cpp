#include "PSDUnit.h"

#include "ByteReader.h"
#include "ChannelData.h"
#include "platform/FileContents.h"
#include "platform/OrderedPool.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace psdkvx {

namespace {

constexpr std::array<std::uint8_t, 4> kFileSignature{'8', 'B', 'P', 'S'};  // first bytes of every PSD file
constexpr std::array<std::uint8_t, 4> kBlockSignature{'8', 'B', 'I', 'M'}; // opens an additional-info block
constexpr std::uint16_t kPsdVersion = 1; // 2 would be the large-document format
constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kDepth8 = 8;

// Pixels a document may declare beyond what its channel data backs (layers whose channels
// store nothing decode to black); shared by all layers so that many of them cannot add up.
constexpr std::uint64_t kUnbackedPixelBudget = std::uint64_t{1} << 20;
constexpr std::uint64_t kMaxLayerPixels = std::uint64_t{1} << 28;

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
                record.SectionType = static_cast<std::int32_t>(
                    (std::uint32_t{BigEndianWord(block.data())} << 16) | BigEndianWord(block.data() + 2));
        }

        const std::int64_t height = std::int64_t{record.Bottom} - record.Top;
        const std::int64_t width = std::int64_t{record.Right} - record.Left;
        record.Height = height > 0 ? static_cast<std::uint32_t>(height) : 0;
        record.Width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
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
                backed = std::max(backed, BackedSamples(channels[k], pixels));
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
        const auto code = static_cast<std::int16_t>(BigEndianWord(data.data()));
        if (code < kCodeRaw || code > kCodeZipPredicted)
            Damaged(where + ": unknown compression code " + std::to_string(code));
        record.Compression = code;
        TPNGObject& image = *record.Image;
        if (id == kChannelAlpha) image.AddAlphaPlane();
        const std::uint32_t width = record.Width;
        const std::uint32_t height = record.Height;
        if (width == 0 || height == 0) return;

        try {
            DecodeChannelRows(image, id, code, data.subspan(2), row);
        } catch (const EChannelDamaged& damage) {
            Damaged(where + ": " + damage.what());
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

} // namespace psdkvx
