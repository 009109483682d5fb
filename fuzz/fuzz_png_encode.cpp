// Small arbitrary images through the PNG encoder; libpng must decode exactly the samples.
#include "image/pngimage.h"
#include "platform/TestHooks.h"
#include "support/PngDecode.h"
#include "toolkit/ByteSink.h"

#include <cstdlib>
#include <vector>

using namespace psdkvx;

// The first four bytes choose the image's shape and settings and the rest become its samples;
// shorter input returns untried.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    // Both sizes fall in 1 to 48, so no image is empty: a byte of 100 gives 1 + 4 = 5.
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
    // Samples start over when the input runs out: 3 bytes left give both pixels of a 2 x 1 image
    // one colour. With none left, the size test avoids a remainder by zero.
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
    // libpng must read back exactly the samples we encoded.
    if (!test::ComparePngBytesWithImage(sink.bytes, image).empty()) std::abort();
    return 0;
}
