#include "ui/ScrollBarLook.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

namespace psdkvx {

namespace {

// How much darker than the button face the thumb is drawn; Fusion's groove is about 5% darker.
constexpr int kThumbDarkness = 125;

class TThumbContrastStyle : public QProxyStyle {
  public:
    explicit TThumbContrastStyle(const QString& base) : QProxyStyle(base) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr || (bar->subControls & SC_ScrollBarSlider) == 0) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The groove and the arrows as the style draws them, then the thumb over them in a
        // darker face. Fusion draws every part of the bar from the button face.
        QStyleOptionSlider rest = *bar;
        rest.subControls &= ~SC_ScrollBarSlider;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
        QStyleOptionSlider thumb = *bar;
        thumb.subControls = SC_ScrollBarSlider;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            thumb.palette.setColor(group, QPalette::Button,
                                   bar->palette.color(group, QPalette::Button).darker(kThumbDarkness));
        QProxyStyle::drawComplexControl(control, &thumb, painter, widget);
    }
};

} // namespace

void GiveThumbsContrast(QAbstractScrollArea* area) {
    const QString style = QApplication::style()->name();
    if (style.compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) return;
    // The area owns the style; its scroll bars, inside it, are gone before the style is.
    auto* look = new TThumbContrastStyle(style);
    look->setParent(area);
    area->horizontalScrollBar()->setStyle(look);
    area->verticalScrollBar()->setStyle(look);
}

} // namespace psdkvx
