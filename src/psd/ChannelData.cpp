#include "ChannelData.h"

#include "ByteReader.h"
#include "PSDUnit.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace psdkvx {

namespace {

// The most samples one stored byte can decode to, used to refuse sizes the data cannot back:
// a 2-byte PackBits repeat run gives 128 samples; deflate's best ratio is about 1032:1.
constexpr std::uint64_t kPackBitsSamplesPerByte = 64;
constexpr std::uint64_t kZipSamplesPerByte = 1032;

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

// Bytes the zlib stream inflates to, counting no further than limit.
std::uint64_t InflatedSize(std::span<const std::uint8_t> data, std::uint64_t limit) {
    TInflater inflater(data);
    std::array<std::uint8_t, 16384> scratch;
    std::uint64_t total = 0;
    while (total < limit) {
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(scratch.size(), limit - total));
        const std::uint32_t got = inflater.Take(scratch.data(), step);
        total += got;
        if (got < step) break;
    }
    return total;
}

void DecodeRows(TPNGObject& image, std::int16_t id, std::int16_t code, TByteReader channel,
                std::vector<std::uint8_t>& row) {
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
            const auto packed = channel.bytes(BigEndianWord(counts + std::size_t{2} * y));
            std::fill(row.begin(), row.end(), std::uint8_t{0});
            UnPackBits(packed.data(), row.data(), static_cast<std::uint32_t>(packed.size()), width);
            StoreRow(image, id, y, row.data());
        }
        break;
    }
    default: {
        TInflater inflater(channel.bytes(channel.remaining()));
        for (std::uint32_t y = 0; y < height; ++y) {
            if (inflater.Take(row.data(), width) != width)
                throw EChannelDamaged("the zip data is corrupt or ends short");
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

} // namespace

void DecodeChannelRows(TPNGObject& image, std::int16_t id, std::int16_t code,
                       std::span<const std::uint8_t> rows, std::vector<std::uint8_t>& row) {
    try {
        DecodeRows(image, id, code, TByteReader(rows), row);
    } catch (const TReadPastEnd&) {
        throw EChannelDamaged("row data runs past the channel's length");
    }
}

// Most pixels the channel's stored bytes could decode to, at most `wanted`. Zip data can
// hold a thousand samples per byte, so it is inflated once without keeping anything to learn
// what it really holds: a small file cannot make the image allocate gigabytes.
std::uint64_t BackedSamples(std::span<const std::uint8_t> channel, std::uint64_t wanted) {
    if (channel.size() < 2) return 0;
    const std::uint64_t payload = channel.size() - 2;
    switch (static_cast<std::int16_t>(BigEndianWord(channel.data()))) {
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
