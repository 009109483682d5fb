#include "ui/ImageView.h"

#include <QImage>
#include <QPainter>

namespace psdkvx {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Transparent parts show the window's background through the pane.
    setAutoFillBackground(false);
}

void TImage::SetPicture(const TPNGObject& picture) {
    picture_ = std::make_unique<TPNGObject>(picture);
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (!picture_ || width() <= 0 || height() <= 0) return;
    const QColor face = palette().color(QPalette::Active, QPalette::Button);
    // Drawn anew at the pane's size at every paint, so a resized pane is always filled.
    TBitmap32 surface(width(), height(),
                      RGB32(static_cast<std::uint8_t>(face.red()), static_cast<std::uint8_t>(face.green()),
                            static_cast<std::uint8_t>(face.blue())));
    picture_->Draw(surface, TRect{0, 0, width(), height()});
    const QImage view(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                      static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_RGB32);
    QPainter painter(this);
    painter.drawImage(0, 0, view);
}

} // namespace psdkvx
