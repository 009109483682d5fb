// The preview pane: shows its own copy of a layer image, stretched to fill the pane.
#pragma once

#include "image/pngimage.h"

#include <QWidget>

#include <memory>

namespace psdkvx {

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
