// Small arbitrary images through the PNG encoder; libpng must decode exactly the samples.
#include "image/pngimage.h"
#include "platform/ByteSink.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace psdkvx;

namespace {

struct TReadState {
    const std::vector<std::uint8_t>* bytes;
    std::size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* state = static_cast<TReadState*>(png_get_io_ptr(png));
    if (state->position + count > state->bytes->size()) png_error(png, "read past end");
    std::memcpy(out, state->bytes->data() + state->position, count);
    state->position += count;
}

void CheckDecodes(const TPNGObject& image, const std::vector<std::uint8_t>& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TReadState state{&bytes, 0};
    std::vector<std::uint8_t> row;
    if (setjmp(png_jmpbuf(png))) std::abort(); // our PNG did not decode
    png_set_read_fn(png, &state, ReadBytes);
    png_read_info(png, info);
    const bool alpha = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA;
    if (png_get_image_width(png, info) != image.Width() ||
        png_get_image_height(png, info) != image.Height() || alpha != image.IsTransparent())
        std::abort();
    const std::size_t channels = alpha ? 4 : 3;
    row.resize(image.Width() * channels);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        png_read_row(png, row.data(), nullptr);
        const std::uint8_t* colour = image.ColourRow(y);
        const std::uint8_t* alphaRow = image.AlphaRow(y);
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            for (int c = 0; c < 3; ++c)
                if (row[x * channels + c] != colour[x * 3 + c]) std::abort();
            if (alpha && row[x * channels + 3] != alphaRow[x]) std::abort();
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t width = 1 + data[0] % 48;
    const std::uint32_t height = 1 + data[1] % 48;
    const bool withAlpha = data[2] & 1;
    const int level = data[3] % 10;
    data += 4;
    size -= 4;

    TPNGObject image(width, height);
    if (withAlpha) image.AddAlphaPlane();
    image.CompressionLevel(level);
    std::size_t next = 0;
    auto sample = [&]() -> std::uint8_t { return size == 0 ? 0 : data[next++ % size]; };
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* colour = image.ColourRow(y);
        for (std::uint32_t i = 0; i < width * 3; ++i)
            colour[i] = sample();
        if (std::uint8_t* alpha = image.AlphaRow(y))
            for (std::uint32_t x = 0; x < width; ++x)
                alpha[x] = sample();
    }
    TMemorySink sink;
    image.SaveToStream(sink);
    CheckDecodes(image, sink.bytes);
    return 0;
}
