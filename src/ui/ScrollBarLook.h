// Scroll bars whose thumb stands out from its groove.
//
// Qt's Fusion style, the one it uses on a desktop without a theme of its own, draws a scroll
// bar's thumb a shade lighter than the groove around it. Where the thumb fills most of the bar
// (a grid only a little wider than its window), the short stretch of groove left beside it,
// framed by the thumb's edge and the arrow button, is what looks like the thumb: it sits at the
// right end while the view shows the first columns, and it jumps to the other end when the view
// moves right. Under Fusion the thumb is drawn darker than its groove instead, as Windows draws
// it; other styles draw their own thumbs, which already stand out, and are left alone.
#pragma once

class QAbstractScrollArea;

namespace psdkvx {

void GiveThumbsContrast(QAbstractScrollArea* area);

} // namespace psdkvx
