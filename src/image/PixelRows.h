// The pixels of a layer as rows of samples in a described format, handed over a few rows at a
// time: every pixel the program reads, shows or writes travels this way. A layer image in
// memory hands its rows in place; rows decoded from a document only when asked for hand
// separate planes; an adapter (RectRows.h, ...) hands the rows of another source changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace psdkvx {

enum class TColourModel : std::uint8_t {
    Grey, // one colour sample a pixel
    RGB,  // red, green, blue
};

// What a pixel's samples are: the colour samples, then straight (not premultiplied) alpha
// when there is one. A 16-bit sample is two bytes, the most significant first, as both PSD
// and PNG store them, so that rows can be filtered and written byte by byte.
struct TSampleFormat {
    TColourModel Colour = TColourModel::RGB;
    bool Alpha = false;
    std::uint8_t BitsPerSample = 8; // 8 or 16

    unsigned ColourChannels() const { return Colour == TColourModel::Grey ? 1 : 3; }
    unsigned Channels() const { return ColourChannels() + (Alpha ? 1 : 0); }
    unsigned BytesPerSample() const { return BitsPerSample / 8u; }
    unsigned BytesPerPixel() const { return Channels() * BytesPerSample(); }
    bool operator==(const TSampleFormat&) const = default;
};

inline constexpr TSampleFormat kRgb8{TColourModel::RGB, false, 8};
inline constexpr TSampleFormat kRgba8{TColourModel::RGB, true, 8};

// The most channels a format has: red, green, blue and alpha.
inline constexpr std::size_t kMaxRowChannels = 4;

// One row of samples, Width pixels: where each channel's samples are. The sample of pixel x
// in channel k starts at channels[k].samples + x * channels[k].step; a plane of its own has
// the step of one sample, channels interleaved in one buffer share it with a larger step.
// Channels are in the format's order (colour, then alpha); those beyond Channels() are unused.
struct TRowSamples {
    struct TChannel {
        const std::uint8_t* samples = nullptr;
        std::size_t step = 1;
    };
    std::array<TChannel, kMaxRowChannels> channels{};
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
    virtual TSampleFormat Format() const = 0;
    // Whether the rows carry alpha samples.
    bool IsTransparent() const { return Format().Alpha; }

    // Hands rows first .. first + count - 1 to sink, in order. Safe to call from several
    // threads at once. Throws what getting the pixels may throw.
    virtual void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const = 0;
    // The same rows where only the alpha samples need be right (the colour samples may be
    // anything): what a look at the alpha alone reads, which a source may hand cheaper.
    virtual void ReadAlphaRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
        ReadRows(first, count, sink);
    }
    // Whether rows far into the source cost reading all those before them (zip data inflates
    // from its start), so that the rows are best read front to back in one pass rather than in
    // bands side by side. Where a source cannot tell, it is taken to.
    virtual bool ReadsFrontToBack() const { return true; }
    // Whether what the rows are made from may have changed since it was checked (another
    // program wrote the file), so that rows handed so far could mix two versions of it.
    virtual bool SourceChanged() const { return false; }

  protected:
    TPixelRows() = default;
    TPixelRows(const TPixelRows&) = default;
    TPixelRows& operator=(const TPixelRows&) = default;
};

} // namespace psdkvx
