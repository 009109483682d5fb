#include "PSDUnit.h"

#include "ByteReader.h"
#include "ChannelData.h"
#include "LayerRows.h"
#include "ReaderErrors.h"
#include "SourceReader.h"
#include "platform/FileErrors.h"
#include "platform/OrderedPool.h"
#include "platform/RandomAccessFile.h"

#include <algorithm>
#include <array>
#include <cstring>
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
// Rows are decoded in bands of about this many pixels: enough bands to share a large layer
// between the cores, few enough that each is worth a job.
constexpr std::uint32_t kBandPixels = std::uint32_t{1} << 20;
// A file up to this size is read whole: one read instead of a few for every channel.
constexpr std::uint64_t kWholeFileBytes = std::uint64_t{8} << 20;

// A layer's channels, checked, with the image they decode into cut in bands of rows that
// can be decoded on different cores.
struct TLayerWork {
    int r = 0; // the layer's number in the file, from 1
    std::vector<TChannelRows> channels;
    bool onDemand = false; // the layer gets rows decoded as they are written, not an image
    int lastAlpha = -1;    // on demand: the channel whose alpha samples count, if any
    std::uint32_t bands = 0;
    std::uint32_t rowsPerBand = 0;
    std::vector<std::uint8_t> bandIsTransparent; // some alpha sample of the band is 0
};

class TReader {
  public:
    // shared: the same source when layers may keep it for rows decoded on demand.
    TReader(const TByteSource& source, std::shared_ptr<const TByteSource> shared, const std::string& name,
            bool onlyLayerInfo)
        : source_(source), shared_(std::move(shared)), reader_(source), name_(name),
          onlyLayerInfo_(onlyLayerInfo) {}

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
    [[noreturn]] void Damaged(const std::string& where) const { throw DamagedError(name_, where); }
    static std::string Size(const TPSDLayerRecord& record) {
        return LayerSizeText(record.Width, record.Height);
    }

    bool ReadDocument(std::vector<TPSDLayerRecord>& records) {
        if (source_.Size() < kFileSignature.size()) return false;
        const auto signature = reader_.peek(kFileSignature.size());
        if (!std::equal(kFileSignature.begin(), kFileSignature.end(), signature.begin())) return false;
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
        // The channel data follows; the disk can start on it while the walk goes on.
        source_.WillRead(reader_.position());

        // The channel data is walked in order, checking each layer's rows and giving it its
        // image; the rows are then decoded on every core, a band at a time.
        std::vector<TLayerWork> work(static_cast<std::size_t>(count));
        for (int r = 1; r <= count; ++r)
            work[static_cast<std::size_t>(r - 1)] = PrepareLayer(r, records[static_cast<std::size_t>(r - 1)]);
        DecodeBands(records, work);
        return true;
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
            std::array<char, 4> key{};
            const auto keyBytes = reader_.bytes(key.size());
            std::copy(keyBytes.begin(), keyBytes.end(), reinterpret_cast<std::uint8_t*>(key.data()));
            record.Extras.append(key.begin(), std::find(key.begin(), key.end(), '\0'));
            record.Extras += ' ';
            const std::uint32_t blockLength = reader_.u32be();
            const bool section =
                std::equal(key.begin(), key.end(), "lsct") || std::equal(key.begin(), key.end(), "lsdk");
            if (section && blockLength >= 4) {
                const auto block = reader_.peek(4);
                record.SectionType = static_cast<std::int32_t>(
                    (std::uint32_t{BigEndianWord(block.data())} << 16) | BigEndianWord(block.data() + 2));
            }
            reader_.skip(blockLength);
        }

        const std::int64_t height = std::int64_t{record.Bottom} - record.Top;
        const std::int64_t width = std::int64_t{record.Right} - record.Left;
        record.Height = height > 0 ? static_cast<std::uint32_t>(height) : 0;
        record.Width = width > 0 ? static_cast<std::uint32_t>(width) : 0;
    }

    // Finds the layer's channels (each exactly its Length bytes, whatever its rows need),
    // checks that their rows are there and that the layer's size is backed by its data, and
    // gives the layer its image. Errors come in the order of the file, before any decoding.
    TLayerWork PrepareLayer(int r, TPSDLayerRecord& record) {
        struct TExtent {
            std::uint64_t offset;
            std::uint64_t length;
            std::int16_t code; // read with the bounds below, for decoded channels of 2 bytes or more
        };
        std::array<TExtent, kMaxChannels> extents{};
        for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
            const TChannelInfo& info = record.ChannelInfo[k];
            context_ = ChannelText(r, info.ID) + ": the channel's data runs past the end of the file";
            extents[k] = {reader_.position(), static_cast<std::uint32_t>(info.Length), 0};
            reader_.skip(extents[k].length);
        }
        const std::uint64_t pixels = std::uint64_t{record.Width} * record.Height;
        if (pixels > kMaxLayerPixels)
            Fail("layer " + std::to_string(r) + " is " + Size(record) + "; at most " +
                 std::to_string(kMaxLayerPixels) + " pixels are supported");

        // Cheap bounds first: what each channel's bytes could decode to at most.
        std::array<std::uint64_t, kMaxChannels> backed{};
        std::uint64_t mostBacked = 0;
        for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
            if (!IsDecodedChannel(record.ChannelInfo[k].ID) || extents[k].length < 2) continue;
            extents[k].code = ReadCode(extents[k].offset);
            backed[k] = BackedSamples(source_, extents[k].code, extents[k].offset + 2, extents[k].length - 2,
                                      pixels, buffer_);
            mostBacked = std::max(mostBacked, backed[k]);
        }
        const std::uint64_t unbacked = pixels > mostBacked ? pixels - mostBacked : 0;
        if (unbacked > unbackedBudget_)
            Fail("layer " + std::to_string(r) + " is " + Size(record) +
                 ", more than its channel data could fill");
        unbackedBudget_ -= unbacked;

        TLayerWork work;
        work.r = r;
        for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
            // A Length of 0 stores nothing, not even a code: the samples stay 0 and alpha stays absent.
            const std::int16_t id = record.ChannelInfo[k].ID;
            const TExtent extent = extents[k];
            if (!IsDecodedChannel(id) || extent.length == 0) continue;
            const std::string where = ChannelText(r, id);
            if (extent.length < 2) Damaged(where + ": Length 1 cannot hold the compression code");
            const std::int16_t code = extent.code;
            if (code < kCodeRaw || code > kCodeZipPredicted)
                Damaged(where + ": unknown compression code " + std::to_string(code));
            try {
                work.channels.emplace_back(source_, id, code, extent.offset + 2, extent.length - 2,
                                           record.Width, record.Height, backed[k], buffer_);
            } catch (const EChannelDamaged& damage) {
                Damaged(where + ": " + damage.what());
            }
        }

        const bool zip = std::any_of(work.channels.begin(), work.channels.end(),
                                     [](const TChannelRows& channel) { return IsZipCode(channel.Code()); });
        // Zip data inflates front to back only: such a layer is always decoded whole.
        work.onDemand = shared_ && pixels > 0 && !zip;
        for (std::size_t k = 0; k < work.channels.size(); ++k) {
            record.Compression = work.channels[k].Code();
            if (work.channels[k].Id() == kChannelAlpha) work.lastAlpha = static_cast<int>(k);
        }
        if (!work.onDemand) {
            try {
                record.Image = TPNGObject::NewImage(record.Width, record.Height);
                // Decoding writes every alpha sample of every row, and not before its band.
                if (work.lastAlpha >= 0) record.Image->AddAlphaPlane(0);
            } catch (const EImageTooLarge&) {
                TooLarge(r, record);
            } catch (const std::bad_alloc&) {
                TooLarge(r, record);
            }
        }

        // A layer decoded on demand is read here only to learn whether its alpha is kept.
        if (pixels > 0 && (!work.onDemand || work.lastAlpha >= 0)) {
            const std::uint32_t rowsPerBand =
                zip ? record.Height : std::clamp<std::uint32_t>(kBandPixels / record.Width, 1, record.Height);
            work.bands = (record.Height + rowsPerBand - 1) / rowsPerBand;
            work.rowsPerBand = rowsPerBand;
            work.bandIsTransparent.assign(work.bands, 0);
        }
        return work;
    }

    std::int16_t ReadCode(std::uint64_t offset) {
        return static_cast<std::int16_t>(BigEndianWord(source_.View(offset, 2, buffer_).data()));
    }

    [[noreturn]] void TooLarge(int r, TPSDLayerRecord& record) const {
        record.Image.reset();
        throw TooLargeError(name_, r, record.Width, record.Height);
    }

    void DecodeBands(std::vector<TPSDLayerRecord>& records, std::vector<TLayerWork>& work) const {
        struct TBand {
            std::size_t layer;
            std::uint32_t band;
        };
        // Small layers lie next to each other in memory and share its huge pages; a job takes
        // consecutive bands up to a band's worth of pixels, so that two workers seldom meet on
        // the same page while it is first touched (the second would wait for the first).
        std::vector<TBand> bands;
        std::vector<std::size_t> jobStarts;
        std::uint64_t jobPixels = kBandPixels;
        for (std::size_t i = 0; i < work.size(); ++i) {
            const std::uint64_t bandPixels = std::uint64_t{records[i].Width} * work[i].rowsPerBand;
            for (std::uint32_t b = 0; b < work[i].bands; ++b) {
                if (jobPixels >= kBandPixels) {
                    jobStarts.push_back(bands.size());
                    jobPixels = 0;
                }
                bands.push_back({i, b});
                jobPixels += bandPixels;
            }
        }
        jobStarts.push_back(bands.size());
        // Jobs are taken in file order, so a failure reported is that of the first one. Each
        // worker keeps its buffers from band to band: fresh memory is slow to come by.
        const std::size_t jobs = jobStarts.size() - 1;
        std::vector<TBandScratch> scratch(WorkerCount(jobs, 0));
        RunInOrder(jobs, 0, [&](std::size_t j, unsigned worker) {
            for (std::size_t k = jobStarts[j]; k < jobStarts[j + 1]; ++k)
                DecodeBand(records[bands[k].layer], work[bands[k].layer], bands[k].band, scratch[worker]);
        });

        // Alpha stays only where it makes some pixel fully transparent.
        for (std::size_t i = 0; i < work.size(); ++i) {
            TPSDLayerRecord& record = records[i];
            const auto& found = work[i].bandIsTransparent;
            const bool transparent = std::find(found.begin(), found.end(), 1) != found.end();
            if (work[i].onDemand) {
                record.Rows =
                    std::make_shared<TLayerRows>(shared_, scratchPool_, name_, work[i].r, record.Width,
                                                 record.Height, std::move(work[i].channels), transparent);
            } else if (record.Width != 0 && record.Image->IsTransparent() && !transparent) {
                record.Image->DropAlphaPlane();
            }
        }
    }

    struct TBandScratch {
        TReadBuffer buffer;
        std::vector<std::uint8_t> row;
    };

    void DecodeBand(TPSDLayerRecord& record, TLayerWork& work, std::uint32_t band,
                    TBandScratch& scratch) const {
        if (scratch.row.size() < record.Width) scratch.row.resize(record.Width);
        const std::uint32_t first = band * work.rowsPerBand;
        const std::uint32_t count = std::min(work.rowsPerBand, record.Height - first);
        const TChannelRows* current = nullptr; // the channel being decoded, named in errors
        try {
            if (work.onDemand) {
                // Only the alpha samples are looked at, for a 0; nothing is kept.
                current = &work.channels[static_cast<std::size_t>(work.lastAlpha)];
                TRowCursor rows = current->Rows(source_, first, count, scratch.buffer);
                for (std::uint32_t n = 0; n < count && !work.bandIsTransparent[band]; ++n)
                    work.bandIsTransparent[band] =
                        std::memchr(rows.Next(scratch.row.data()), 0, record.Width) != nullptr;
                return;
            }
            for (const TChannelRows& channel : work.channels) {
                current = &channel;
                channel.DecodeInto(source_, first, count, *record.Image, scratch.buffer, scratch.row);
            }
        } catch (const EChannelDamaged& damage) {
            Damaged(ChannelText(work.r, current->Id()) + ": " + damage.what());
        } catch (const std::bad_alloc&) {
            // Buffers for a band's stored bytes; the image stays, other bands use it.
            throw TooLargeError(name_, work.r, record.Width, record.Height);
        }
        const TPNGObject& image = *record.Image;
        if (!image.IsTransparent()) return;
        for (std::uint32_t y = first; y < first + count && !work.bandIsTransparent[band]; ++y)
            work.bandIsTransparent[band] = std::memchr(image.AlphaRow(y), 0, record.Width) != nullptr;
    }

    const TByteSource& source_;
    std::shared_ptr<const TByteSource> shared_; // set when layers may decode on demand
    std::shared_ptr<TRowScratchPool> scratchPool_ = shared_ ? std::make_shared<TRowScratchPool>() : nullptr;
    TSourceReader reader_;
    TReadBuffer buffer_;
    const std::string& name_;
    bool onlyLayerInfo_;
    std::string context_; // what a read running past the end means at this point
    std::uint64_t unbackedBudget_ = kUnbackedPixelBudget;
};

// A document file kept open for as long as layers decode rows from it.
class TOpenFileSource final : public TByteSource {
  public:
    explicit TOpenFileSource(const std::string& path) : file_(path), source_(file_, path) {}
    const TRandomAccessFile& File() const { return file_; }
    std::uint64_t Size() const override { return source_.Size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       TReadBuffer& buffer) const override {
        return source_.View(offset, count, buffer);
    }
    void WillRead(std::uint64_t offset) const override { source_.WillRead(offset); }

  private:
    TRandomAccessFile file_;
    TFileSource source_;
};

// A small document file read whole: one read instead of a few for every channel.
class TWholeFileSource final : public TByteSource {
  public:
    TWholeFileSource(const TRandomAccessFile& file, const std::string& path) {
        const auto size = static_cast<std::size_t>(file.Size());
        std::uint8_t* bytes = bytes_.Reserve(size);
        if (!file.ReadAt(0, bytes, size)) throw EFOpenError(path);
        source_ = TMemorySource({bytes, size});
    }
    std::uint64_t Size() const override { return source_.Size(); }
    std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count,
                                       TReadBuffer& buffer) const override {
        return source_.View(offset, count, buffer);
    }

  private:
    TReadBuffer bytes_;
    TMemorySource source_{{}};
};

// Reads into a table of our own and hands it over only when all went well.
void Load(const TByteSource& source, std::shared_ptr<const TByteSource> shared, const std::string& name,
          std::uint16_t& layerCount, TPSDLayerRecordArray& layers, bool onlyLayerInfo) {
    std::vector<TPSDLayerRecord> records;
    if (!TReader(source, std::move(shared), name, onlyLayerInfo).Read(records)) return;
    for (std::size_t i = 0; i < records.size(); ++i)
        layers[static_cast<int>(i) + 1] = std::move(records[i]);
    layerCount = static_cast<std::uint16_t>(records.size());
}

} // namespace

void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo) {
    LoadPSD(FileName, LayerCount, Layers, OnlyLayerInfo, TPixels::Decoded);
}

void LoadPSD(const std::string& FileName, std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers,
             bool OnlyLayerInfo, TPixels Pixels) {
    auto file = std::make_shared<const TOpenFileSource>(FileName);
    std::shared_ptr<const TByteSource> source = file;
    if (file->Size() <= kWholeFileBytes)
        source = std::make_shared<const TWholeFileSource>(file->File(), FileName);
    file.reset(); // a file read whole is closed once the layers no longer need it
    Load(*source, Pixels == TPixels::OnDemand ? source : nullptr, FileName, LayerCount, Layers,
         OnlyLayerInfo);
}

void LoadPSDFromMemory(std::span<const std::uint8_t> Data, const std::string& DisplayName,
                       std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers, bool OnlyLayerInfo) {
    Load(TMemorySource(Data), nullptr, DisplayName, LayerCount, Layers, OnlyLayerInfo);
}

void LoadPSDFromSource(const TByteSource& Source, const std::string& DisplayName, std::uint16_t& LayerCount,
                       TPSDLayerRecordArray& Layers, bool OnlyLayerInfo) {
    Load(Source, nullptr, DisplayName, LayerCount, Layers, OnlyLayerInfo);
}

void LoadPSDFromSource(std::shared_ptr<const TByteSource> Source, const std::string& DisplayName,
                       std::uint16_t& LayerCount, TPSDLayerRecordArray& Layers, bool OnlyLayerInfo,
                       TPixels Pixels) {
    const TByteSource& source = *Source;
    Load(source, Pixels == TPixels::OnDemand ? std::move(Source) : nullptr, DisplayName, LayerCount, Layers,
         OnlyLayerInfo);
}

} // namespace psdkvx
