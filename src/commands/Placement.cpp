#include "Placement.h"

#include "image/AlphaScan.h"
#include "image/OpaqueRows.h"
#include "image/ScaleRows.h"

#include <algorithm>

namespace psdkvx {

namespace {

// The part two rectangles share; empty (0 x 0) when they do not meet.
TPixelRect Intersection(const TPixelRect& a, const TPixelRect& b) {
    const std::int64_t left = std::max(a.Left, b.Left);
    const std::int64_t top = std::max(a.Top, b.Top);
    const std::int64_t right = std::min(a.Left + a.Width, b.Left + b.Width);
    const std::int64_t bottom = std::min(a.Top + a.Height, b.Top + b.Height);
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

bool Contains(const TPixelRect& outer, const TPixelRect& inner) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top &&
           inner.Left + inner.Width <= outer.Left + outer.Width &&
           inner.Top + inner.Height <= outer.Top + outer.Height;
}

std::uint64_t Area(const TPixelRect& rect) {
    return std::uint64_t{rect.Width} * rect.Height;
}

// The rows of rect, from rows whose pixels lie at `at`; the rows themselves when rect is `at`.
std::shared_ptr<const TPixelRows> Through(std::shared_ptr<const TPixelRows> rows, const TPixelRect& at,
                                          const TPixelRect& rect) {
    if (rect == at) return rows;
    return std::make_shared<TRectRows>(std::move(rows), at, rect);
}

// What the extent leaves of the layer: its rectangle and rows, and whether some pixel of them
// is below opaque; nothing when no pixel's alpha is above 0.
struct TExtentResult {
    TPixelRect rect;
    std::shared_ptr<const TPixelRows> rows;
    bool belowOpaque = false;
};

std::optional<TExtentResult> ApplyExtent(const std::shared_ptr<const TPixelRows>& rows,
                                         const TPixelRect& stored, std::uint32_t canvasWidth,
                                         std::uint32_t canvasHeight, TExtent extent, unsigned threads) {
    const bool alpha = rows->Format().Alpha;
    switch (extent) {
    case TExtent::Stored:
        break;
    case TExtent::Trim: {
        // A layer written as RGB is opaque: its rectangle stays.
        if (!alpha) break;
        const TAlphaScan scan = ScanAlpha(*rows, threads);
        if (scan.Visible == 0) return std::nullopt;
        const TPixelRect bounds{stored.Left + scan.Bounds.Left, stored.Top + scan.Bounds.Top,
                                scan.Bounds.Width, scan.Bounds.Height};
        return TExtentResult{bounds, Through(rows, stored, bounds),
                             scan.Partial || scan.Visible < Area(bounds)};
    }
    case TExtent::Canvas: {
        const TPixelRect canvas{0, 0, canvasWidth, canvasHeight};
        const TPixelRect shown = Intersection(stored, canvas);
        if (Area(shown) == 0) return std::nullopt;
        bool belowOpaque = !Contains(shown, canvas); // the canvas around the layer is transparent
        if (alpha) {
            const TAlphaScan scan = ScanAlpha(*Through(rows, stored, shown), threads);
            if (scan.Visible == 0) return std::nullopt;
            belowOpaque = belowOpaque || scan.AnyBelowOpaque(shown.Width, shown.Height);
        }
        return TExtentResult{canvas, Through(rows, stored, canvas), belowOpaque};
    }
    }
    return TExtentResult{stored, rows, alpha};
}

} // namespace

std::optional<TPlacement> PlaceLayer(std::shared_ptr<const TPixelRows> rows, const TPixelRect& stored,
                                     std::uint32_t canvasWidth, std::uint32_t canvasHeight,
                                     const TExportOptions& options, unsigned threads) {
    std::optional<TExtentResult> extent =
        ApplyExtent(rows, stored, canvasWidth, canvasHeight, options.Extent, threads);
    if (!extent) return std::nullopt;
    TPlacement placement{extent->rect, extent->rows};
    bool belowOpaque = extent->belowOpaque;
    if (!options.Scale.IsOne()) {
        auto scaled = std::make_shared<TScaleRows>(placement.Rows, placement.Placed, options.Scale);
        placement.Placed = scaled->Rect();
        // Edges that cover the layer in part are partly transparent; only a look tells.
        belowOpaque = ScanAlpha(*scaled, threads).AnyBelowOpaque(scaled->Width(), scaled->Height());
        placement.Rows = std::move(scaled);
    }
    if (options.Padding != 0) {
        const std::int64_t n = options.Padding;
        const TPixelRect padded{placement.Placed.Left - n, placement.Placed.Top - n,
                                placement.Placed.Width + 2 * options.Padding,
                                placement.Placed.Height + 2 * options.Padding};
        placement.Rows = std::make_shared<TRectRows>(placement.Rows, placement.Placed, padded);
        placement.Placed = padded;
        belowOpaque = true;
    }
    // Pixels the options did not change keep the layer's own colour type.
    const bool changed = placement.Placed != stored || !options.Scale.IsOne();
    if (changed && placement.Rows->Format().Alpha && !belowOpaque)
        placement.Rows = std::make_shared<TOpaqueRows>(placement.Rows);
    return placement;
}

} // namespace psdkvx
