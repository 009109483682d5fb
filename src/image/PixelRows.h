// The pixels of a layer as rows of samples, handed over a few rows at a time: a layer image
// in memory hands its interleaved rows, rows decoded from a document only when asked for hand
// separate planes. What is done with them (filtering for a PNG, for one) is the reader's job.
#pragma once

#include <cstddef>
#include <cstdint>

namespace psdkvx {

// One row of 8-bit samples, Width pixels.
struct TRowSamples {
    // Planar: planes[0..2] red, green and blue, planes[3] alpha (when transparent), a sample
    // per pixel each. Interleaved: planes[0] red, green, blue triples, planes[3] alpha
    // samples or null; planes[1] and [2] unused.
    bool planar = false;
    const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
};

// Takes rows one after the other; a row's samples are valid during the call only.
class TRowSink {
  public:
    virtual void Row(const TRowSamples& row) = 0;

  protected:
    ~TRowSink() = default;
};

class TPixelRows {
  public:
    virtual ~TPixelRows() = default;

    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    // Whether the rows carry alpha samples.
    virtual bool IsTransparent() const = 0;

    // Hands rows first .. first + count - 1 to sink, in order. Safe to call from several
    // threads at once. Throws what getting the pixels may throw.
    virtual void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const = 0;
    // Whether what the rows are decoded from may have changed since it was checked (another
    // program wrote the file), so that rows handed so far could mix two versions of it.
    virtual bool SourceChanged() const { return false; }

  protected:
    TPixelRows() = default;
    TPixelRows(const TPixelRows&) = default;
    TPixelRows& operator=(const TPixelRows&) = default;
};

} // namespace psdkvx
