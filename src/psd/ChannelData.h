// Channel image data: a channel's stored bytes, checked, and the rows of samples they decode to.
#pragma once

#include "ByteSource.h"
#include "psd/Tuning.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace psdkvx {

// Compression codes of channel data.
inline constexpr std::int16_t kCodeRaw = 0;
inline constexpr std::int16_t kCodePackBits = 1;
inline constexpr std::int16_t kCodeZip = 2;
inline constexpr std::int16_t kCodeZipPredicted = 3; // zip of rows stored as differences

inline bool IsZipCode(std::int16_t code) {
    return code == kCodeZip || code == kCodeZipPredicted;
}

// How a document stores its channels: the bytes of one sample (1, or 2 with the most significant
// first), and of each PackBits row's byte count (2, or 4 in a large document).
struct TChannelStorage {
    std::uint32_t SampleBytes = 1;
    std::uint32_t RowCountBytes = 2;
};

// A channel's rows cannot be decoded from its bytes; what() says why, without the file name.
class EChannelDamaged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Most bytes of samples the rows stored at offset (after the compression code) could decode to,
// at most `wanted`; 0 for an unknown code.
std::uint64_t BackedBytes(const TByteSource& source, std::int16_t code, std::uint64_t offset,
                          std::uint64_t length, std::uint64_t wanted, TReadBuffer& buffer);

class TInflater;
class TChannelRows;

// Where a zip channel's inflation stood at some rows, so that rows read from the middle do
// not inflate everything before them again: a mark every rowsApart rows, kept (a few hundred
// at most for the largest layer, each the inflater's state and 32 KiB of history), and the
// places where the last few reads stopped, each taken up by the read that goes on from there.
// Safe to use from several threads.
class TZipCheckpoints {
  public:
    explicit TZipCheckpoints(std::uint32_t rowsApart);
    ~TZipCheckpoints();
    TZipCheckpoints(const TZipCheckpoints&) = delete;
    TZipCheckpoints& operator=(const TZipCheckpoints&) = delete;

    // The nearest state at or before row first, reading into buffer, with its row; null when
    // there is none. Throws std::bad_alloc.
    std::unique_ptr<TInflater> Take(std::uint32_t first, TReadBuffer& buffer, std::uint32_t& row);
    // Keeps a read's inflater, which stands at row.
    void Park(std::uint32_t row, std::unique_ptr<TInflater> inflater);
    // The inflater has just inflated rows 0 .. row - 1: a copy is kept if row is on a mark.
    void Passed(std::uint32_t row, const TInflater& inflater);

  private:
    const std::uint32_t rowsApart_;
    std::mutex lock_;
    std::map<std::uint32_t, std::unique_ptr<TInflater>> marks_;
    std::vector<std::pair<std::uint32_t, std::unique_ptr<TInflater>>> parked_; // oldest first
};

// Reads a run of one channel's rows, one row after the other, from stored bytes fetched once.
class TRowCursor {
  public:
    ~TRowCursor();
    TRowCursor(TRowCursor&&) noexcept;
    TRowCursor& operator=(TRowCursor&&) = delete;

    // The next row's samples, Width of them: in place in the stored bytes, or decoded into
    // row, which has room for the row's Width x SampleBytes bytes; valid until the next call. Throws
    // EChannelDamaged when the stored bytes no longer hold the row (a file changed since it was checked).
    const std::uint8_t* Next(std::uint8_t* row);
    // Zip read with checkpoints: hands the inflater to them, to go on from where it stands.
    void Park();

  private:
    friend class TChannelRows;
    TRowCursor(const TChannelRows& channel, std::uint32_t first, std::span<const std::uint8_t> stored,
               std::unique_ptr<TInflater> inflater);

    const TChannelRows& channel_;
    std::uint32_t y_;        // the row Next gives
    std::uint32_t skip_ = 0; // zip: rows before the first one asked for, inflated and dropped
    std::span<const std::uint8_t> stored_;
    std::size_t position_ = 0;
    std::unique_ptr<TInflater> inflater_;
    std::uint32_t inflated_ = 0; // zip: rows the inflater has inflated
    TZipCheckpoints* checkpoints_ = nullptr;
};

// The bytes of a layer's rows in one channel, after its compression code, and where each row
// begins, so that any run of rows can be read without those before it (but for zip data,
// which inflates front to back).
class TChannelRows {
  public:
    // Checks that the stored bytes hold every row of a width x height layer: throws
    // EChannelDamaged when they are too short. `backed` is what BackedBytes found.
    TChannelRows(const TByteSource& source, std::int16_t id, std::int16_t code, std::uint64_t offset,
                 std::uint64_t length, std::uint32_t width, std::uint32_t height,
                 const TChannelStorage& storage, std::uint64_t backed, TReadBuffer& buffer);

    std::int16_t Id() const { return id_; }
    std::int16_t Code() const { return code_; }
    // Bytes of one decoded row.
    std::size_t RowBytes() const { return rowBytes_; }

    // Rows first .. first + count - 1, their stored bytes read into buffer (not for zip data,
    // which is read in pieces as it inflates, from the nearest of checkpoints when given).
    // The cursor uses this object, the source and checkpoints.
    TRowCursor Rows(const TByteSource& source, std::uint32_t first, std::uint32_t count, TReadBuffer& buffer,
                    TZipCheckpoints* checkpoints = nullptr) const;

  private:
    friend class TRowCursor;
    // PackBits: where row y's packed bytes begin, counted from the first row's.
    std::uint64_t PackedRowStart(std::uint32_t y) const;

    std::int16_t id_;
    std::int16_t code_;
    std::uint64_t offset_;
    std::uint64_t length_;
    std::uint32_t height_;
    std::uint32_t sampleBytes_;
    std::uint32_t rowCountBytes_;
    std::size_t rowBytes_;                         // width x sampleBytes
    std::vector<std::uint32_t> packedRowBytes_;    // PackBits: the stored size of each row
    std::vector<std::uint64_t> packedCheckpoints_; // PackBits: PackedRowStart of every 64th row
};

} // namespace psdkvx
