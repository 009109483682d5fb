// The preview pane: shows its own copy of a layer image, stretched to fill the pane.
#pragma once

#include "image/pngimage.h"

#include <QWidget>

#include <memory>

class QPainter;

namespace psdkvx {

// How many device pixels a logical size covers on the surface the painter paints on (twice as
// many each way at a scale of 2).
QSize DevicePixels(const QPainter& painter, const QSize& size);

class TImage : public QWidget {
    Q_OBJECT
  public:
    explicit TImage(QWidget* parent = nullptr);
    // Takes a copy of picture (the one before is released) and repaints.
    void SetPicture(const TPNGObject& picture);
    const TPNGObject* Picture() const { return picture_.get(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::unique_ptr<TPNGObject> picture_;
};

} // namespace psdkvx
