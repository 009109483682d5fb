// Text colours that stay readable on the backgrounds they are drawn on.
#pragma once

#include <QColor>

namespace psdkvx {

// The contrast ratio of two colours as the web accessibility guidelines define it: from 1
// (the same luminance) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The smallest contrast body text needs to be read comfortably.
inline constexpr double kReadableContrast = 4.5;

// The grey of hidden layers' text: the classic dark grey (109, 109, 109) where it reads on
// both the window colour and the button face, otherwise the nearest grey that does.
QColor ReadableGrey(const QColor& window, const QColor& buttonFace);

} // namespace psdkvx
