// The grid where it gives way to the preview (every screen the window's tests run on): its
// sideways scroll bar shows where the view is and moves it the way its arrows and the user's
// drag point, and the Left and Right keys scroll the view through every column.
#include "WindowTestSupport.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace psdkvx {
namespace {

using test::MainWindowTest;
using test::TTestDocument;
using test::TTestLayer;

// The style option a scroll bar paints itself with (QScrollBar keeps it to itself).
struct TScrollBarOption : QScrollBar {
    static QStyleOptionSlider Of(const QScrollBar* bar) {
        QStyleOptionSlider option;
        (bar->*(&TScrollBarOption::initStyleOption))(&option);
        option.subControls = QStyle::SC_All;
        return option;
    }
};

// Where the bar's style puts one of its parts for the bar's present position.
QRect Part(const QScrollBar* bar, QStyle::SubControl part) {
    const QStyleOptionSlider option = TScrollBarOption::Of(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// The mean grey of the pixels inside a rectangle (in the widget's pixels) of a widget's picture,
// its edges left out.
double MeanGrey(const QImage& picture, const QRect& rect) {
    const qreal scale = picture.devicePixelRatio();
    const QRect inside(QPoint(qRound((rect.left() + 3) * scale), qRound((rect.top() + 3) * scale)),
                       QPoint(qRound((rect.right() - 3) * scale), qRound((rect.bottom() - 3) * scale)));
    double sum = 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x, ++count)
            sum += qGray(picture.pixel(x, y));
    return count > 0 ? sum / count : 0;
}

// A drag with the left button from one point of a widget to another.
void Drag(QWidget* widget, QPoint from, QPoint to) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(widget->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

TEST_F(MainWindowTest, TheSidewaysScrollBarShowsWhereTheViewIsAndMovesItTheWayItPoints) {
    TTestDocument document;
    for (const char* name : {"Paper", "Ink", "Logo"})
        document.layers.push_back(TTestLayer::Solid(name, 0, 0, 8, 8, 10, 20, 30));
    Load(Write("three.psd", document));
    form->showMaximized();
    QApplication::processEvents();
    TStringGrid* grid = form->StringGrid1;
    QScrollBar* bar = grid->horizontalScrollBar();
    const QHeaderView* headings = grid->horizontalHeader();
    SCOPED_TRACE(std::to_string(form->width()) + " wide at scale " + std::to_string(Scale()));
    ASSERT_TRUE(bar->isVisible()) << "the grid gives way to the preview on every screen tested";
    ASSERT_GT(bar->maximum(), 0);

    // Where the view is: the pixels of the grid's columns scrolled past its left edge.
    const auto view = [&] { return headings->offset(); };
    const QRect groove = Part(bar, QStyle::SC_ScrollBarGroove);
    const auto thumb = [&] { return Part(bar, QStyle::SC_ScrollBarSlider); };
    const QRect viewport = grid->viewport()->geometry();
    const auto shownWhole = [&](int col) {
        const QRect cell = grid->CellRect(col, 1);
        return viewport.contains(cell) && cell.width() == grid->ColWidth(col);
    };

    // At the start the first columns are shown and the thumb is at the left end, drawn darker
    // than the groove beside it where the style's thumb would not stand out (Fusion).
    EXPECT_EQ(view(), 0);
    EXPECT_TRUE(shownWhole(1));
    EXPECT_EQ(grid->CellRect(1, 1).left(), viewport.left());
    EXPECT_EQ(thumb().left(), groove.left());
    EXPECT_LT(thumb().right(), groove.right());
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        const QImage drawn = bar->grab().toImage();
        const QRect rest(QPoint(thumb().right() + 1, groove.top()), groove.bottomRight());
        EXPECT_LT(MeanGrey(drawn, thumb()) + 16, MeanGrey(drawn, rest)) << "the thumb stands out";
    }

    // The right arrow moves the view and the thumb right, the left arrow back.
    QTest::mouseClick(bar, Qt::LeftButton, {}, Part(bar, QStyle::SC_ScrollBarAddLine).center());
    const int afterArrow = view();
    EXPECT_GT(afterArrow, 0);
    EXPECT_GT(thumb().left(), groove.left());
    EXPECT_FALSE(shownWhole(1));
    QTest::mouseClick(bar, Qt::LeftButton, {}, Part(bar, QStyle::SC_ScrollBarSubLine).center());
    EXPECT_LT(view(), afterArrow);

    // The thumb dragged to the right end shows the last column, dragged back the first.
    bar->setValue(0);
    const QPoint grip = thumb().center();
    Drag(bar, grip, QPoint(groove.right() + 40, grip.y()));
    EXPECT_EQ(view(), bar->maximum());
    EXPECT_EQ(thumb().right(), groove.right());
    EXPECT_TRUE(shownWhole(kPreviewColumn));
    Drag(bar, thumb().center(), QPoint(groove.left() - 40, grip.y()));
    EXPECT_EQ(view(), 0);
    EXPECT_TRUE(shownWhole(1));

    // Right scrolls a column at a time until the last one is shown whole; every press moves the
    // view, and a press more leaves it there.
    grid->setFocus();
    for (int presses = 0; view() < bar->maximum() && presses < grid->ColCount(); ++presses) {
        const int before = view();
        QTest::keyClick(grid, Qt::Key_Right);
        EXPECT_GT(view(), before) << "press " << presses + 1;
    }
    EXPECT_EQ(view(), bar->maximum());
    EXPECT_TRUE(shownWhole(kPreviewColumn));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(view(), bar->maximum());

    // Another row, chosen by key or click, leaves the view where it is.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(view(), bar->maximum());
    const QRect third = grid->CellRect(kPreviewColumn, 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->mapFrom(grid, third.center()));
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(view(), bar->maximum());

    // Left comes back the same way, to the first column.
    for (int presses = 0; view() > 0 && presses < grid->ColCount(); ++presses) {
        const int before = view();
        QTest::keyClick(grid, Qt::Key_Left);
        EXPECT_LT(view(), before) << "press " << presses + 1;
    }
    EXPECT_EQ(view(), 0);
    EXPECT_TRUE(shownWhole(1));
    EXPECT_EQ(grid->Row(), 3) << "Left and Right choose no other row";
}

} // namespace
} // namespace psdkvx
