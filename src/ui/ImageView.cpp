#include "ui/ImageView.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace psdkvx {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Transparent parts show the window's background through the pane.
    setAutoFillBackground(false);
}

void TImage::SetPicture(const TPNGObject& picture) {
    picture_ = std::make_unique<TPNGObject>(picture);
    update();
}

QSize DevicePixels(const QPainter& painter, const QSize& size) {
    const qreal scale = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    return {std::max(1, qRound(size.width() * scale)), std::max(1, qRound(size.height() * scale))};
}

void TImage::paintEvent(QPaintEvent*) {
    if (!picture_ || width() <= 0 || height() <= 0) return;
    const QColor face = palette().color(QPalette::Active, QPalette::Button);
    QPainter painter(this);
    // Drawn anew at the pane's size at every paint, so a resized pane is always filled, and at
    // the screen's device pixels, so that it is sharp at any scale.
    const QSize pixels = DevicePixels(painter, size());
    TBitmap32 surface(pixels.width(), pixels.height(),
                      RGB32(static_cast<std::uint8_t>(face.red()), static_cast<std::uint8_t>(face.green()),
                            static_cast<std::uint8_t>(face.blue())));
    picture_->Draw(surface, TRect{0, 0, pixels.width(), pixels.height()});
    const QImage view(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                      static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_RGB32);
    painter.drawImage(QRectF(rect()), view);
}

} // namespace psdkvx
