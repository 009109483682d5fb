/*
 * Decodes a PNG held in memory through libpng, either into one buffer or row by row for a visitor.
 * Both entry points share one decoding routine, which hands libpng callbacks for input and for
 * errors. A failure in libpng or in the checks here jumps back to that routine, and callers learn
 * of it from the error text in the result.
 */
#include "PngDecode.h"

#include <png.h>

#include <cstring>

namespace psdkvx::test {

namespace {

struct TReadState {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below never reads beyond the vector.
    if (state->position + count > state->bytes->size()) png_error(png, "read past the end of the data");
    std::memcpy(out, state->bytes->data() + state->position, count);
    state->position += count;
}

void ReportError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng requires that an error handler not return; this lands in the setjmp branch of
    // DecodeInto, which frees both structs.
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects with destructors between setjmp and any longjmp.
// With eachRow, rows are decoded one at a time into out.samples and handed to it, not kept.
bool DecodeInto(const std::vector<std::uint8_t>& bytes, TDecoded& out, const TRowVisitor* eachRow) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &out.error, ReportError, IgnoreWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    TReadState state{&bytes, 0};
    // png and info are set before this point and not changed after it, so their values still hold
    // after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, ReadBytes);
    png_read_info(png, info);
    const int depth = png_get_bit_depth(png, info);
    if ((depth != 8 && depth != 16) || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        png_error(png, "unexpected bit depth or interlacing");
    const int colourType = png_get_color_type(png, info);
    if (colourType != PNG_COLOR_TYPE_RGB && colourType != PNG_COLOR_TYPE_RGBA &&
        colourType != PNG_COLOR_TYPE_GRAY && colourType != PNG_COLOR_TYPE_GRAY_ALPHA)
        png_error(png, "unexpected colour type");
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.alpha = colourType == PNG_COLOR_TYPE_RGBA || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    out.grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    out.bitDepth = depth;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // A 5 x 4 RGBA image at 16 bits has rows of 40 bytes: 160 bytes when kept, 40 with a visitor.
    out.samples.resize(eachRow != nullptr ? rowBytes : rowBytes * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        if (eachRow == nullptr) {
            png_read_row(png, out.samples.data() + y * rowBytes, nullptr);
            continue;
        }
        png_read_row(png, out.samples.data(), nullptr);
        (*eachRow)(y, out.samples.data());
    }
    // Reads on to the closing chunk, so a stream cut off after its last row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

TDecoded DecodeWithLibpng(const std::vector<std::uint8_t>& png) {
    TDecoded decoded;
    if (!DecodeInto(png, decoded, nullptr) && decoded.error.empty()) decoded.error = "libpng could not start";
    return decoded;
}

TDecoded DecodeRowsWithLibpng(const std::vector<std::uint8_t>& png, const TRowVisitor& eachRow) {
    TDecoded decoded;
    if (!DecodeInto(png, decoded, &eachRow) && decoded.error.empty())
        decoded.error = "libpng could not start";
    // The buffer held just the latest row, which is no result.
    decoded.samples.clear();
    return decoded;
}

} // namespace psdkvx::test
