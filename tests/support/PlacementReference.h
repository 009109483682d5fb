// A second, plain computation of what the export's placement options make of a layer: the
// extent, the scale and the padding worked out pixel by pixel, every output pixel's area
// average taken over every source pixel it meets, with nothing shared with the program's
// adapters but the rules. Slow and simple, for small layers and the fixtures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace psdkvx::test {

// 8-bit RGBA pixels, row by row, at Left/Top in the document.
struct TRgbaImage {
    std::int64_t left = 0, top = 0;
    std::int64_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4

    const std::uint8_t* At(std::int64_t x, std::int64_t y) const {
        return rgba.data() + static_cast<std::size_t>(((y - top) * width + (x - left)) * 4);
    }
    bool Holds(std::int64_t x, std::int64_t y) const {
        return x >= left && x < left + width && y >= top && y < top + height;
    }
};

enum class TReferenceExtent { Stored, Trim, Canvas };

namespace reference {

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) == (b < 0))) ++q;
    return q;
}

} // namespace reference

// The layer as the options make it; nothing when the extent leaves no pixel whose alpha is
// above 0.
inline std::optional<TRgbaImage> PlaceByReference(const TRgbaImage& layer, std::int64_t canvasWidth,
                                                  std::int64_t canvasHeight, TReferenceExtent extent,
                                                  std::uint32_t p, std::uint32_t q, std::uint32_t padding) {
    // The extent: which document pixels the PNG shows before scaling; the layer's pixels
    // outside it do not count.
    std::int64_t l = layer.left, t = layer.top, r = layer.left + layer.width, b = layer.top + layer.height;
    if (extent == TReferenceExtent::Canvas) {
        l = 0, t = 0, r = canvasWidth, b = canvasHeight;
    }
    const auto visible = [&](std::int64_t x, std::int64_t y) {
        return x >= l && x < r && y >= t && y < b && layer.Holds(x, y) && layer.At(x, y)[3] != 0;
    };
    if (extent != TReferenceExtent::Stored) {
        std::int64_t nl = INT64_MAX, nt = INT64_MAX, nr = INT64_MIN, nb = INT64_MIN;
        for (std::int64_t y = layer.top; y < layer.top + layer.height; ++y)
            for (std::int64_t x = layer.left; x < layer.left + layer.width; ++x)
                if (visible(x, y)) {
                    nl = std::min(nl, x), nt = std::min(nt, y), nr = std::max(nr, x + 1),
                    nb = std::max(nb, y + 1);
                }
        if (nr == INT64_MIN) return std::nullopt;
        if (extent == TReferenceExtent::Trim) l = nl, t = nt, r = nr, b = nb;
    }
    const auto sample = [&](std::int64_t x, std::int64_t y, int k) -> std::uint64_t {
        if (x < l || x >= r || y < t || y >= b || !layer.Holds(x, y)) return 0;
        return layer.At(x, y)[k];
    };
    // The scale: output pixel x' covers [x' Q, (x' + 1) Q), document pixel i [i P, (i + 1) P).
    const std::int64_t ol = reference::FloorDiv(l * p, q), ot = reference::FloorDiv(t * p, q);
    const std::int64_t orr = reference::CeilDiv(r * p, q), ob = reference::CeilDiv(b * p, q);
    TRgbaImage out;
    out.left = ol - padding;
    out.top = ot - padding;
    out.width = orr - ol + 2 * padding;
    out.height = ob - ot + 2 * padding;
    out.rgba.assign(static_cast<std::size_t>(out.width * out.height * 4), 0);
    const auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    for (std::int64_t y = ot; y < ob; ++y) {
        for (std::int64_t x = ol; x < orr; ++x) {
            std::uint8_t* o =
                out.rgba.data() +
                static_cast<std::size_t>(((y - ot + padding) * out.width + (x - ol + padding)) * 4);
            if (p == q) {
                // Unscaled, a pixel is the layer's as stored (colour kept where alpha is 0).
                for (int k = 0; k < 4; ++k)
                    o[k] = static_cast<std::uint8_t>(sample(x, y, k));
                continue;
            }
            std::uint64_t sa = 0, sc[3] = {0, 0, 0};
            // Only the document pixels near the output pixel can meet it; the rest weigh 0.
            const std::int64_t j0 = std::max(t, reference::FloorDiv(y * q, p) - 1);
            const std::int64_t j1 = std::min(b, reference::CeilDiv((y + 1) * q, p) + 1);
            const std::int64_t i0 = std::max(l, reference::FloorDiv(x * q, p) - 1);
            const std::int64_t i1 = std::min(r, reference::CeilDiv((x + 1) * q, p) + 1);
            for (std::int64_t j = j0; j < j1; ++j) {
                const std::int64_t wy = overlap(j * p, (j + 1) * p, y * q, (y + 1) * q);
                if (wy == 0) continue;
                for (std::int64_t i = i0; i < i1; ++i) {
                    const std::int64_t wx = overlap(i * p, (i + 1) * p, x * q, (x + 1) * q);
                    if (wx == 0) continue;
                    const std::uint64_t w = static_cast<std::uint64_t>(wx * wy), a = sample(i, j, 3);
                    sa += w * a;
                    for (int k = 0; k < 3; ++k)
                        sc[k] += w * a * sample(i, j, k);
                }
            }
            const std::uint64_t total = std::uint64_t{q} * q;
            o[3] = static_cast<std::uint8_t>((2 * sa + total) / (2 * total));
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(sa == 0 ? 0 : (2 * sc[k] + sa) / (2 * sa));
        }
    }
    return out;
}

} // namespace psdkvx::test
