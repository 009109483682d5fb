#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace psdkvx {

namespace {

constexpr int kClassicGrey = 109;

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

bool ReadsOnBoth(int grey, const QColor& window, const QColor& buttonFace) {
    const QColor colour(grey, grey, grey);
    return ContrastRatio(colour, window) >= kReadableContrast &&
           ContrastRatio(colour, buttonFace) >= kReadableContrast;
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableGrey(const QColor& window, const QColor& buttonFace) {
    // Darker greys first (light backgrounds are the rule), then lighter ones for dark themes.
    for (int step = 0; step <= 255; ++step) {
        for (int grey : {kClassicGrey - step, kClassicGrey + step}) {
            if (grey < 0 || grey > 255) continue;
            if (ReadsOnBoth(grey, window, buttonFace)) return QColor(grey, grey, grey);
        }
    }
    // No grey reads on both (two very different backgrounds): plain black or white.
    return Luminance(window) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace psdkvx
