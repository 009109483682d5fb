/*
 * Keeps an image as two planes, interleaved colour triples and an optional alpha plane, and fills,
 * serves and paints them row by row. StoreRow copies samples in, ReadRows hands out pointers into
 * the same storage, and Draw scales and blends it onto a surface. The flag transparent_ and the
 * alpha plane must change together, because Format goes by the flag while AlphaRow goes by whether
 * the plane is empty.
 */
#include "pngimage.h"

#include "ImageSize.h"
#include "PngWriter.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace psdkvx {

namespace {

[[noreturn]] void ThrowNoMemory(std::uint32_t width, std::uint32_t height, std::uint64_t bytes) {
    throw EImageTooLarge("An image of " + SizeText(width, height) + " needs " + std::to_string(bytes) +
                         " bytes of memory, which the system cannot provide");
}

// Image index for the position-th pixel of a stretched span: position / scale truncated,
// kept inside the image should rounding reach its end.
std::uint32_t SourceIndex(std::int64_t position, double scale, std::uint32_t size) {
    // The scale is target pixels per source pixel: a 4-pixel image stretched over 10 has scale
    // 2.5, so position 5 takes index 2. The position must not be negative, and size must not be 0,
    // or size - 1 wraps and the clamp holds nothing back.
    const auto index = static_cast<std::uint64_t>(static_cast<double>(position) / scale);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(index, size - 1));
}

// Adding 255 and shifting by 8 replaces a division by 255. The largest sum, 255 * 255 + 255 =
// 65280, still gives 255, and a channel equal on both sides keeps its value at every alpha. Image
// 255 over surface 0 at alpha 128 gives 32895 >> 8 = 128.
std::uint8_t BlendChannel(std::uint32_t surface, std::uint32_t image, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(((255 - alpha) * surface + alpha * image + 255) >> 8);
}

} // namespace

EOutOfResources::EOutOfResources()
    : std::runtime_error("Some operation could not be performed because the system is out of resources. "
                         "Close some windows and try again.") {}

TPNGObject::TPNGObject(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    const std::uint64_t pixels = std::uint64_t{width} * height; // cannot overflow: both below 2^32
    if (pixels > kMaxImagePixels)
        throw EImageTooLarge("An image of " + SizeText(width, height) + " needs " +
                             std::to_string(pixels * 3) + " bytes, more than the " +
                             std::to_string(kMaxImagePixels * 3) + " bytes an image may have");
    // A failed allocation arrives as bad_alloc, a count beyond the vector's max_size as
    // length_error; the caller sees the same EImageTooLarge for both.
    try {
        colour_.resize(static_cast<std::size_t>(pixels) * 3); // zero without touching it
    } catch (const std::bad_alloc&) {
        ThrowNoMemory(width, height, pixels * 3);
    } catch (const std::length_error&) {
        ThrowNoMemory(width, height, pixels * 3);
    }
}

TPNGObject::TPNGObject(TPNGObject&& other) noexcept
    : width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      transparent_(std::exchange(other.transparent_, false)), compressionLevel_(other.compressionLevel_),
      colour_(std::move(other.colour_)), alpha_(std::move(other.alpha_)) {}

TPNGObject& TPNGObject::operator=(TPNGObject&& other) noexcept {
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        transparent_ = std::exchange(other.transparent_, false);
        compressionLevel_ = other.compressionLevel_;
        colour_ = std::move(other.colour_);
        alpha_ = std::move(other.alpha_);
        // Move assignment, unlike move construction, is not bound by the standard to leave the
        // source vector empty, so both are cleared to match the zeroed size and flag.
        other.colour_.clear();
        other.alpha_.clear();
    }
    return *this;
}

std::unique_ptr<TPNGObject> TPNGObject::NewImage(std::uint32_t width, std::uint32_t height) {
    return std::make_unique<TPNGObject>(width, height);
}

void TPNGObject::AddAlphaPlane() {
    AddAlphaPlane(255);
}

void TPNGObject::AddAlphaPlane(std::uint8_t alpha) {
    if (transparent_) return;
    const std::uint64_t pixels = std::uint64_t{width_} * height_;
    try {
        // Zero needs no pass of filling: the plane's memory comes zeroed.
        if (alpha == 0)
            alpha_.resize(static_cast<std::size_t>(pixels));
        else
            alpha_.assign(static_cast<std::size_t>(pixels), alpha);
    } catch (const std::bad_alloc&) {
        ThrowNoMemory(width_, height_, pixels);
    }
    // Set last, so that an allocation that fails leaves a plain RGB image.
    transparent_ = true;
}

void TPNGObject::DropAlphaPlane() {
    // Swapping with an empty temporary frees the memory, where clear() would keep it; a later
    // AddAlphaPlane(0) then gets a new allocation, which comes zeroed as it expects.
    TSamples().swap(alpha_);
    transparent_ = false;
}

void TPNGObject::CompressionLevel(int level) {
    if (level < 0 || level > 9)
        throw std::out_of_range("The compression level must be 0 to 9, not " + std::to_string(level));
    compressionLevel_ = level;
}

void TPNGObject::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    TRowSamples row;
    for (std::uint32_t y = first; y < first + count; ++y) {
        const std::uint8_t* colour = ColourRow(y);
        for (std::size_t k = 0; k < 3; ++k)
            row.channels[k] = {colour + k, 3};
        // The pointer is null when there is no alpha plane, so a sink has to know the format
        // before it reads this channel.
        row.channels[3] = {AlphaRow(y), 1};
        sink.Row(row);
    }
}

void TPNGObject::StoreRow(std::uint32_t y, const TRowSamples& row, const TSampleFormat& format) {
    if (format.Colour != TColourModel::RGB || format.BitsPerSample != 8)
        throw std::logic_error("The layer image holds 8-bit RGB samples only");
    const std::size_t width = width_;
    std::uint8_t* colour = ColourRow(y);
    // A source step of 1 means a plane of its own, a step of 3 the interleaved triples ReadRows
    // hands out; the target is every third byte either way.
    for (std::size_t k = 0; k < 3; ++k) {
        const TRowSamples::TChannel channel = row.channels[k];
        std::uint8_t* target = colour + k;
        if (channel.step == 1) {
            for (std::size_t x = 0; x < width; ++x)
                target[x * 3] = channel.samples[x];
        } else {
            for (std::size_t x = 0; x < width; ++x)
                target[x * 3] = channel.samples[x * channel.step];
        }
    }
    std::uint8_t* alpha = AlphaRow(y);
    if (alpha == nullptr || !format.Alpha) return;
    const TRowSamples::TChannel channel = row.channels[3];
    if (channel.step == 1) {
        std::copy_n(channel.samples, width, alpha);
    } else {
        for (std::size_t x = 0; x < width; ++x)
            alpha[x] = channel.samples[x * channel.step];
    }
}

void TPNGObject::SaveToStream(TByteSink& stream) const {
    WritePng(*this, compressionLevel_, stream, 1);
}

void TPNGObject::Draw(TBitmap32& surface, TRect rect) const {
    if (width_ == 0 || height_ == 0) return;
    // A reversed rectangle is only put in order; the image is not mirrored.
    if (rect.Right < rect.Left) std::swap(rect.Left, rect.Right);
    if (rect.Bottom < rect.Top) std::swap(rect.Top, rect.Bottom);
    const std::int64_t rectWidth = std::int64_t{rect.Right} - rect.Left;
    const std::int64_t rectHeight = std::int64_t{rect.Bottom} - rect.Top;
    if (rectWidth == 0 || rectHeight == 0) return;

    // Only the part of the rectangle that lies on the surface is touched.
    const std::int64_t x0 = std::max<std::int64_t>(rect.Left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(rect.Right, surface.Width());
    const std::int64_t y0 = std::max<std::int64_t>(rect.Top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(rect.Bottom, surface.Height());
    if (x0 >= x1 || y0 >= y1) return;

    const double fx = static_cast<double>(rectWidth) / width_;
    const double fy = static_cast<double>(rectHeight) / height_;
    const auto span = static_cast<std::size_t>(x1 - x0);
    std::vector<std::uint32_t> sourceX;
    try {
        sourceX.resize(span);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    // Worked out once per column and reused for every row. Positions count from the unclipped left
    // edge, so clipping does not shift the picture: 4 columns drawn from -2 to 6 have fx = 2, and
    // the first visible pixel, at position 2, shows column 1.
    for (std::size_t i = 0; i < span; ++i)
        sourceX[i] = SourceIndex(x0 - rect.Left + static_cast<std::int64_t>(i), fx, width_);

    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint32_t sy = SourceIndex(y - rect.Top, fy, height_);
        const std::uint8_t* colour = ColourRow(sy);
        const std::uint8_t* alpha = AlphaRow(sy);
        std::uint32_t* out = surface.Row(static_cast<int>(y)) + x0;
        if (alpha == nullptr) {
            for (std::size_t i = 0; i < span; ++i) {
                const std::uint8_t* p = colour + std::size_t{sourceX[i]} * 3;
                out[i] = RGB32(p[0], p[1], p[2]);
            }
            continue;
        }
        for (std::size_t i = 0; i < span; ++i) {
            // The shortcuts for 0 and 255 give the same colour as BlendChannel, which returns the
            // surface or the image unchanged there; they only save work.
            const std::uint32_t a = alpha[sourceX[i]];
            if (a == 0) continue;
            const std::uint8_t* p = colour + std::size_t{sourceX[i]} * 3;
            if (a == 255) {
                out[i] = RGB32(p[0], p[1], p[2]);
                continue;
            }
            const std::uint32_t d = out[i];
            out[i] = RGB32(BlendChannel((d >> 16) & 0xFFu, p[0], a), BlendChannel((d >> 8) & 0xFFu, p[1], a),
                           BlendChannel(d & 0xFFu, p[2], a));
        }
    }
}

} // namespace psdkvx
