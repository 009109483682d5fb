#include "ChannelData.h"

#include "PackBits.h"
#include "SourceReader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

namespace psdkvx {

namespace {

// The most bytes of samples one stored byte can decode to, used to refuse sizes the data cannot
// back: a 2-byte PackBits repeat run gives 128 bytes; deflate's best ratio is about 1032:1.
constexpr std::uint64_t kPackBitsBytesPerByte = 64;
constexpr std::uint64_t kZipBytesPerByte = 1032;

constexpr const char* kRowsRunPast = "row data runs past the channel's length";
constexpr const char* kZipShort = "the zip data is corrupt or ends short";

} // namespace

// Inflates a zlib stream stored in a range of the source, fetching it a piece at a time.
class TInflater {
  public:
    TInflater(const TByteSource& source, std::uint64_t offset, std::uint64_t length, TReadBuffer& buffer)
        : source_(source), next_(offset), left_(length), buffer_(&buffer) {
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
            if (stream_.avail_in == 0 && left_ > 0) Refill();
            if (inflate(&stream_, Z_NO_FLUSH) != Z_OK) break;
        }
        return size - stream_.avail_out;
    }

    // The same state, reading its input into buffer: the stored bytes not yet taken are read
    // again from the source. Throws std::bad_alloc.
    std::unique_ptr<TInflater> Copy(TReadBuffer& buffer) const {
        auto copy = std::unique_ptr<TInflater>(
            new TInflater(source_, next_ - stream_.avail_in, left_ + stream_.avail_in, buffer, stream_));
        if (!copy->ok_) throw std::bad_alloc();
        return copy;
    }
    // Lets go of the buffer, to be kept between reads: the stored bytes not yet taken are
    // read again from the source once Bind gives it another.
    void Park() {
        next_ -= stream_.avail_in;
        left_ += stream_.avail_in;
        stream_.avail_in = 0;
        stream_.next_in = nullptr;
        buffer_ = nullptr;
    }
    void Bind(TReadBuffer& buffer) { buffer_ = &buffer; }

  private:
    TInflater(const TByteSource& source, std::uint64_t offset, std::uint64_t length, TReadBuffer& buffer,
              const z_stream& from)
        : source_(source), next_(offset), left_(length), buffer_(&buffer) {
        ok_ = inflateCopy(&stream_, const_cast<z_stream*>(&from)) == Z_OK;
        stream_.avail_in = 0;
        stream_.next_in = nullptr;
    }

    void Refill() {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kZipInputBytes));
        const auto piece = source_.View(next_, count, *buffer_);
        stream_.next_in = const_cast<Bytef*>(piece.data());
        stream_.avail_in = static_cast<uInt>(count);
        next_ += count;
        left_ -= count;
    }

    const TByteSource& source_;
    std::uint64_t next_;
    std::uint64_t left_;
    TReadBuffer* buffer_;
    z_stream stream_{};
    bool ok_ = false;
};

TZipCheckpoints::TZipCheckpoints(std::uint32_t rowsApart)
    : rowsApart_(std::max<std::uint32_t>(rowsApart, 1)) {}
TZipCheckpoints::~TZipCheckpoints() = default;

std::unique_ptr<TInflater> TZipCheckpoints::Take(std::uint32_t first, TReadBuffer& buffer,
                                                 std::uint32_t& row) {
    const std::lock_guard<std::mutex> hold(lock_);
    auto parked = parked_.end();
    for (auto it = parked_.begin(); it != parked_.end(); ++it)
        if (it->first <= first && (parked == parked_.end() || it->first > parked->first)) parked = it;
    auto kept = marks_.upper_bound(first);
    const bool haveMark = kept != marks_.begin();
    if (haveMark) --kept;
    if (parked != parked_.end() && (!haveMark || parked->first >= kept->first)) {
        std::unique_ptr<TInflater> inflater = std::move(parked->second);
        row = parked->first;
        parked_.erase(parked);
        inflater->Bind(buffer);
        return inflater;
    }
    if (!haveMark) return nullptr;
    row = kept->first;
    return kept->second->Copy(buffer);
}

void TZipCheckpoints::Park(std::uint32_t row, std::unique_ptr<TInflater> inflater) {
    inflater->Park();
    const std::lock_guard<std::mutex> hold(lock_);
    if (parked_.size() == kMostParkedInflaters) parked_.erase(parked_.begin()); // the oldest
    parked_.emplace_back(row, std::move(inflater));
}

void TZipCheckpoints::Passed(std::uint32_t row, const TInflater& inflater) {
    if (row % rowsApart_ != 0) return;
    const std::lock_guard<std::mutex> hold(lock_);
    if (marks_.count(row) != 0) return;
    TReadBuffer none;
    std::unique_ptr<TInflater> copy = inflater.Copy(none);
    copy->Park();
    marks_.emplace(row, std::move(copy));
}

namespace {

// Bytes the zlib stream inflates to, counting no further than limit.
std::uint64_t InflatedSize(TInflater& inflater, std::uint64_t limit) {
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

} // namespace

// Zip data can hold a thousand bytes per byte, so it is inflated once without keeping anything
// to learn what it really holds: a small file cannot make the image allocate gigabytes.
std::uint64_t BackedBytes(const TByteSource& source, std::int16_t code, std::uint64_t offset,
                          std::uint64_t length, std::uint64_t wanted, TReadBuffer& buffer) {
    switch (code) {
    case kCodeRaw:
        return std::min(wanted, length);
    case kCodePackBits:
        return std::min(wanted, length * kPackBitsBytesPerByte);
    case kCodeZip:
    case kCodeZipPredicted: {
        TInflater inflater(source, offset, length, buffer);
        return std::min(length * kZipBytesPerByte, InflatedSize(inflater, wanted));
    }
    default:
        return 0;
    }
}

TChannelRows::TChannelRows(const TByteSource& source, std::int16_t id, std::int16_t code,
                           std::uint64_t offset, std::uint64_t length, std::uint32_t width,
                           std::uint32_t height, const TChannelStorage& storage, std::uint64_t backed,
                           TReadBuffer& buffer)
    : id_(id), code_(code), offset_(offset), length_(length), height_(height),
      sampleBytes_(storage.SampleBytes), rowCountBytes_(storage.RowCountBytes),
      rowBytes_(std::size_t{width} * storage.SampleBytes) {
    const std::uint64_t bytes = std::uint64_t{rowBytes_} * height;
    if (bytes == 0) return;
    switch (code) {
    case kCodeRaw:
        if (bytes > length) throw EChannelDamaged(kRowsRunPast);
        break;
    case kCodePackBits: {
        // A table of each row's stored size comes first, then the rows.
        const std::uint64_t tableBytes = std::uint64_t{rowCountBytes_} * height;
        if (tableBytes > length) throw EChannelDamaged(kRowsRunPast);
        const auto table = source.View(offset, static_cast<std::size_t>(tableBytes), buffer);
        packedRowBytes_.resize(height);
        packedCheckpoints_.reserve(height / kRowsPerCheckpoint + 1);
        std::uint64_t packed = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            if (y % kRowsPerCheckpoint == 0) packedCheckpoints_.push_back(packed);
            const std::uint8_t* count = table.data() + std::size_t{rowCountBytes_} * y;
            packedRowBytes_[y] = rowCountBytes_ == 4 ? BigEndianLong(count) : BigEndianWord(count);
            packed += packedRowBytes_[y];
        }
        // The start of the row after the last, so that a run may end there.
        if (height % kRowsPerCheckpoint == 0) packedCheckpoints_.push_back(packed);
        if (packed > length - tableBytes) throw EChannelDamaged(kRowsRunPast);
        break;
    }
    default:
        if (backed < bytes) throw EChannelDamaged(kZipShort);
        break;
    }
}

std::uint64_t TChannelRows::PackedRowStart(std::uint32_t y) const {
    const std::uint32_t checkpoint = y / kRowsPerCheckpoint;
    std::uint64_t start = packedCheckpoints_[checkpoint];
    for (std::uint32_t row = checkpoint * kRowsPerCheckpoint; row < y; ++row)
        start += packedRowBytes_[row];
    return start;
}

TRowCursor TChannelRows::Rows(const TByteSource& source, std::uint32_t first, std::uint32_t count,
                              TReadBuffer& buffer, TZipCheckpoints* checkpoints) const {
    if (rowBytes_ == 0 || count == 0) return TRowCursor(*this, first, {}, nullptr);
    switch (code_) {
    case kCodeRaw:
        return TRowCursor(
            *this, first,
            source.View(offset_ + std::uint64_t{first} * rowBytes_, std::size_t{count} * rowBytes_, buffer),
            nullptr);
    case kCodePackBits: {
        const std::uint64_t start = PackedRowStart(first);
        const std::uint64_t end = PackedRowStart(first + count);
        return TRowCursor(*this, first,
                          source.View(offset_ + std::uint64_t{rowCountBytes_} * height_ + start,
                                      static_cast<std::size_t>(end - start), buffer),
                          nullptr);
    }
    default: {
        std::uint32_t row = 0;
        std::unique_ptr<TInflater> inflater = checkpoints ? checkpoints->Take(first, buffer, row) : nullptr;
        if (!inflater) {
            row = 0;
            inflater = std::make_unique<TInflater>(source, offset_, length_, buffer);
        }
        TRowCursor cursor(*this, first, {}, std::move(inflater));
        cursor.inflated_ = row;
        cursor.skip_ = first - row;
        cursor.checkpoints_ = checkpoints;
        return cursor;
    }
    }
}

TRowCursor::TRowCursor(const TChannelRows& channel, std::uint32_t first, std::span<const std::uint8_t> stored,
                       std::unique_ptr<TInflater> inflater)
    : channel_(channel), y_(first), skip_(inflater ? first : 0), stored_(stored),
      inflater_(std::move(inflater)) {}

TRowCursor::~TRowCursor() = default;

void TRowCursor::Park() {
    if (checkpoints_ && inflater_) checkpoints_->Park(inflated_, std::move(inflater_));
}
TRowCursor::TRowCursor(TRowCursor&&) noexcept = default;

namespace {

// Predicted rows store each sample as its difference to the one before, modulo the sample's range.
void UndoPrediction(std::uint8_t* row, std::size_t rowBytes, std::uint32_t sampleBytes) {
    if (sampleBytes == 1) {
        for (std::size_t x = 1; x < rowBytes; ++x)
            row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
        return;
    }
    std::uint16_t previous = BigEndianWord(row);
    for (std::size_t i = 2; i + 1 < rowBytes; i += 2) {
        previous = static_cast<std::uint16_t>(previous + BigEndianWord(row + i));
        row[i] = static_cast<std::uint8_t>(previous >> 8);
        row[i + 1] = static_cast<std::uint8_t>(previous);
    }
}

} // namespace

const std::uint8_t* TRowCursor::Next(std::uint8_t* row) {
    const std::size_t rowBytes = channel_.rowBytes_;
    switch (channel_.code_) {
    case kCodeRaw: {
        if (stored_.size() - position_ < rowBytes) throw EChannelDamaged(kRowsRunPast);
        const std::uint8_t* samples = stored_.data() + position_;
        position_ += rowBytes;
        ++y_;
        return samples;
    }
    case kCodePackBits: {
        const std::uint32_t packed = channel_.packedRowBytes_[y_];
        if (stored_.size() - position_ < packed) throw EChannelDamaged(kRowsRunPast);
        std::fill_n(row, rowBytes, std::uint8_t{0});
        UnPackBits(stored_.data() + position_, row, packed, static_cast<std::uint32_t>(rowBytes));
        position_ += packed;
        ++y_;
        return row;
    }
    default:
        // Rows before the first one asked for are inflated and dropped: zip data has no row index.
        for (;; --skip_) {
            if (inflater_->Take(row, static_cast<std::uint32_t>(rowBytes)) != rowBytes)
                throw EChannelDamaged(kZipShort);
            ++inflated_;
            if (checkpoints_) checkpoints_->Passed(inflated_, *inflater_);
            if (skip_ == 0) break;
        }
        if (channel_.code_ == kCodeZipPredicted) UndoPrediction(row, rowBytes, channel_.sampleBytes_);
        ++y_;
        return row;
    }
}

} // namespace psdkvx
