// Rows in another format (16 bits to 8, grey and RGB, alpha left out) checked against a second,
// plain computation of every sample; and rows of every format the PNG writer takes (grey,
// grey-alpha, RGB, RGBA at 8 and 16 bits) written and decoded by libpng.
#include "image/FormatRows.h"
#include "image/PngWriter.h"
#include "support/PngDecode.h"
#include "toolkit/TestHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace psdkvx {
namespace {

// Rows held as one plane per channel, samples as a PSD stores them (16-bit ones big-endian).
class TPlanarRows final : public TPixelRows {
  public:
    // The planes are sized from the format: one per channel, alpha last, each of width * height
    // samples of one or two bytes. The fill runs over bytes, not samples, and keeps the low byte
    // of the sum: byte 8 of plane 1 is 296 + 101 + 3 = 400, stored as 144. The channel offset of
    // 101 makes swapped channels visible.
    TPlanarRows(std::uint32_t width, std::uint32_t height, TSampleFormat format)
        : width_(width), height_(height), format_(format),
          planes_(format.Channels(),
                  std::vector<std::uint8_t>(std::size_t{width} * height * format.BytesPerSample())) {
        // Every sample its own value, reaching both bytes of 16-bit ones.
        for (std::size_t k = 0; k < planes_.size(); ++k)
            for (std::size_t i = 0; i < planes_[k].size(); ++i)
                planes_[k][i] = static_cast<std::uint8_t>(i * 37 + k * 101 + (i / 7) * 3);
        // Clears one byte in the middle of the alpha plane. At 7 x 5 and 8 bits that is byte 17,
        // so pixel 17 is fully transparent; at 16 bits it is byte 35, only the low half of sample
        // 17.
        if (format.Alpha) planes_.back()[planes_.back().size() / 2] = 0;
    }
    std::uint32_t Width() const override { return width_; }
    std::uint32_t Height() const override { return height_; }
    TSampleFormat Format() const override { return format_; }
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        const std::size_t rowBytes = std::size_t{width_} * format_.BytesPerSample();
        for (std::uint32_t y = first; y < first + count; ++y) {
            TRowSamples row;
            // The step is the sample size because each channel has its own plane; interleaved rows
            // would step over a whole pixel.
            for (std::size_t k = 0; k < planes_.size(); ++k)
                row.channels[k] = {planes_[k].data() + y * rowBytes, format_.BytesPerSample()};
            sink.Row(row);
        }
    }
    // Sample x, y of channel k as a number.
    unsigned Sample(std::size_t k, std::size_t x, std::size_t y) const {
        const std::size_t i = (y * width_ + x) * format_.BytesPerSample();
        // The high byte comes first, so the bytes 1 and 2 make 1 * 256 + 2 = 258.
        return format_.BitsPerSample == 8 ? planes_[k][i] : (planes_[k][i] << 8 | planes_[k][i + 1]);
    }
    // Makes every pixel's three colour samples equal, as the window holds a greyscale layer.
    void MakeGrey() {
        // Needs a format with three colour planes. An alpha plane, the fourth, keeps its own
        // values.
        planes_[1] = planes_[0];
        planes_[2] = planes_[0];
    }

  private:
    std::uint32_t width_, height_;
    TSampleFormat format_;
    std::vector<std::vector<std::uint8_t>> planes_;
};

// Every sample the rows hand, as numbers, pixel after pixel.
std::vector<unsigned> Gather(const TPixelRows& rows) {
    class TGather final : public TRowSink {
      public:
        // A row carries pointers and steps but no width or format, so both are taken from the
        // source beforehand. The numbers go to the caller's vector, which must outlive the sink.
        TGather(const TPixelRows& rows, std::vector<unsigned>& out)
            : width_(rows.Width()), format_(rows.Format()), out_(out) {}
        void Row(const TRowSamples& row) override {
            for (std::uint32_t x = 0; x < width_; ++x)
                for (unsigned k = 0; k < format_.Channels(); ++k) {
                    // Going by the step lets the same sink read planar and interleaved rows alike.
                    const std::uint8_t* p = row.channels[k].samples + x * row.channels[k].step;
                    out_.push_back(format_.BitsPerSample == 8 ? p[0] : (p[0] << 8 | p[1]));
                }
        }

      private:
        std::uint32_t width_;
        TSampleFormat format_;
        std::vector<unsigned>& out_;
    };
    std::vector<unsigned> out;
    TGather gather(rows, out);
    rows.ReadRows(0, rows.Height(), gather);
    return out;
}

TEST(FormatRowsTest, EverySixteenBitValueBecomesTheNearestEightBitOne) {
    // The counter is wider than 16 bits because a 16-bit one would wrap after 65535 and never end
    // the loop. The scale is v / 257, so 128 (0.498) becomes 0 and 129 (0.502) becomes 1; as 257
    // is odd, no value falls exactly on a half.
    for (unsigned v = 0; v <= 65535; ++v)
        ASSERT_EQ(EightBitSample(static_cast<std::uint16_t>(v)), std::lround(v * 255.0 / 65535.0)) << v;
}

TEST(FormatRowsTest, EachSampleIsConvertedAsDefined) {
    constexpr TColourModel Grey = TColourModel::Grey, RGB = TColourModel::RGB;
    struct TCase {
        TSampleFormat from, to;
    } cases[] = {
        {{RGB, true, 16}, {RGB, true, 8}},    {{RGB, true, 16}, {RGB, false, 8}},
        {{RGB, true, 16}, {RGB, false, 16}},  {{RGB, false, 16}, {RGB, false, 8}},
        {{Grey, true, 16}, {Grey, true, 8}},  {{Grey, true, 16}, {RGB, true, 8}},
        {{Grey, false, 16}, {RGB, false, 8}}, {{Grey, true, 8}, {RGB, true, 8}},
        {{Grey, true, 8}, {Grey, false, 8}},  {{RGB, true, 8}, {Grey, true, 8}},
        {{RGB, true, 16}, {Grey, false, 8}},  {{RGB, false, 8}, {RGB, false, 8}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.Channels() << " channels of " << int{c.from.BitsPerSample} << " bits to "
                     << c.to.Channels() << " of " << int{c.to.BitsPerSample});
        auto source = std::make_shared<TPlanarRows>(7, 5, c.from);
        // The expected grey is read from channel 0 alone, which stands for the pixel only when its
        // three colour samples are equal, so they are made so before any row is read.
        if (c.from.Colour == RGB && c.to.Colour == Grey) source->MakeGrey();
        const TFormatRows rows(source, c.to);
        EXPECT_EQ(rows.Format(), c.to);
        EXPECT_EQ(rows.Width(), 7u);
        EXPECT_EQ(rows.Height(), 5u);
        std::vector<unsigned> want;
        for (std::size_t y = 0; y < 5; ++y)
            for (std::size_t x = 0; x < 7; ++x)
                for (std::size_t k = 0; k < c.to.Channels(); ++k) {
                    const bool alpha = c.to.Alpha && k == c.to.ColourChannels();
                    // Finds the source channel of an output channel. Alpha sits behind the colours
                    // on both sides, so its index moves: from grey-alpha to RGBA, outputs 0, 1 and
                    // 2 all read channel 0 and output 3 reads channel 1, while from RGBA to
                    // grey-alpha output 1 reads channel 3.
                    const std::size_t from =
                        alpha ? c.from.ColourChannels() : (c.from.Colour == Grey ? 0 : k);
                    const unsigned v = source->Sample(from, x, y);
                    // At equal depth a sample must pass unchanged; the only change of depth in the
                    // table is from 16 bits to 8.
                    want.push_back(c.from.BitsPerSample == c.to.BitsPerSample
                                       ? v
                                       : static_cast<unsigned>(std::lround(v * 255.0 / 65535.0)));
                }
        EXPECT_EQ(Gather(rows), want);
    }
    auto eight = std::make_shared<TPlanarRows>(2, 2, kRgb8);
    // Conversions that would have to make up data are refused when the adapter is built, before
    // any row is read: first 8 bits widened to 16, then alpha added to a source that has none.
    EXPECT_THROW(TFormatRows(eight, TSampleFormat{TColourModel::RGB, false, 16}), std::logic_error);
    EXPECT_THROW(TFormatRows(eight, kRgba8), std::logic_error);
}

// Every colour type at either depth, odd sizes among them, decoded by libpng to the same samples;
// one large enough to be deflated in pieces gives the same bytes on any number of threads.
TEST(FormatRowsTest, PngsOfEveryColourTypeAndDepthDecodeToTheirSamples) {
    for (TColourModel colour : {TColourModel::Grey, TColourModel::RGB}) {
        for (bool alpha : {false, true}) {
            for (std::uint8_t bits : {std::uint8_t{8}, std::uint8_t{16}}) {
                for (auto [width, height] : {std::pair{1u, 1u}, {7u, 3u}, {301u, 2u}}) {
                    const TSampleFormat format{colour, alpha, bits};
                    SCOPED_TRACE(testing::Message() << format.Channels() << " channels, " << int{bits}
                                                    << " bits, " << width << " x " << height);
                    const TPlanarRows rows(width, height, format);
                    TMemorySink sink;
                    WritePng(rows, 9, sink, 1);
                    const test::TDecoded png = test::DecodeWithLibpng(sink.bytes);
                    ASSERT_EQ(png.error, "");
                    EXPECT_EQ(png.grey, colour == TColourModel::Grey);
                    EXPECT_EQ(png.alpha, alpha);
                    EXPECT_EQ(png.bitDepth, bits);
                    std::vector<unsigned> samples;
                    // The decoder hands out bytes, so a 16-bit sample is two of them, high byte
                    // first, and the index moves by 1 or 2 to give the plain numbers that Gather
                    // returns.
                    for (std::size_t i = 0; i < png.samples.size(); i += bits / 8u)
                        samples.push_back(bits == 8 ? png.samples[i]
                                                    : (png.samples[i] << 8 | png.samples[i + 1]));
                    EXPECT_EQ(samples, Gather(rows));
                }
            }
        }
    }
    // Two channels of two bytes make 4 bytes a pixel and 4,200,000 in all, well above the 1 << 20
    // passed to the writer below.
    const TPlanarRows large(1500, 700, {TColourModel::Grey, true, 16});
    TMemorySink one, four;
    WritePng(large, 6, one, 1, 1 << 20);
    WritePng(large, 6, four, 4, 1 << 20);
    // Shows that this image really takes the path in pieces; otherwise equal bytes from one and
    // four threads would say nothing about it.
    EXPECT_TRUE(IsDeflatedInPieces(large, 1 << 20));
    EXPECT_EQ(one.bytes, four.bytes);
    // Decoding one of the two is enough, since their bytes were just compared.
    const test::TDecoded png = test::DecodeWithLibpng(one.bytes);
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.samples.size(), std::size_t{1500} * 700 * 4);
}

} // namespace
} // namespace psdkvx
