// The window on the screen it is shown on: it fills whatever size it is given, the whole grid
// and a usable preview within reach on any screen, headings whole in the system's font, cut
// texts whole in a tooltip, thumbnails and the preview at the screen's device pixels, and the
// program's icon. The test program runs on several screens (tests/ui/CMakeLists.txt): these
// tests hold on each of them.
#include "WindowTestSupport.h"
#include "ui/ProgramIcon.h"
#include "widgets/Dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace psdkvx {
namespace {

using test::MainWindowTest;
using test::TTestChannel;
using test::TTestDocument;
using test::TTestLayer;

// A layer whose columns are black and white in turn: drawn at its own size every column shows;
// drawn smaller and scaled up, neighbouring columns repeat.
TTestLayer Stripes(const std::string& name, std::uint32_t width, std::uint32_t height) {
    TTestLayer layer = TTestLayer::Solid(name, 0, 0, width, height, 0, 0, 0);
    for (TTestChannel& channel : layer.channels)
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                channel.samples[y * width + x] = x % 2 == 0 ? 0 : 255;
    return layer;
}

// How often neighbouring pixels differ along the middle row of an image.
int ChangesAlongTheMiddleRow(const QImage& image) {
    int changes = 0;
    const int y = image.height() / 2;
    for (int x = 1; x < image.width(); ++x)
        if (image.pixel(x, y) != image.pixel(x - 1, y)) ++changes;
    return changes;
}

// The window's own size decides its layout, whatever size a resize event reports: on X11 a
// window shown maximised is sometimes told of its restored size after taking the maximised one,
// and then never told again.
TEST_F(MainWindowTest, TheContentsFillTheWindowWhateverSizeAResizeEventReports) {
    form->resize(1600, 900);
    QResizeEvent stale(QSize(kRestoredClientWidth, kRestoredClientHeight),
                       QSize(kRestoredClientWidth, kRestoredClientHeight));
    QApplication::sendEvent(form.get(), &stale);
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 1600, kPanelHeight));
    EXPECT_EQ(form->StringGrid1->geometry(), QRect(0, kPanelHeight, kGridWidth, 900 - kPanelHeight));
    EXPECT_EQ(form->Image1->geometry(),
              QRect(kGridWidth, kPanelHeight, 1600 - kGridWidth, 900 - kPanelHeight));
}

// Maximised on the screen it is on, the window keeps the whole grid within reach: the grid and
// its scroll bars lie inside the window, the last column and the last row can be scrolled into
// sight whole, and the preview has room.
TEST_F(MainWindowTest, MaximisedOnThisScreenTheWholeGridCanBeReached) {
    TTestDocument document;
    for (int i = 0; i < 20; ++i)
        document.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, 8, 8, 10, 20, 30));
    Load(Write("twenty.psd", document));
    form->showMaximized();
    QApplication::processEvents();
    TStringGrid* grid = form->StringGrid1;
    const QRect inside = form->rect();
    SCOPED_TRACE(std::to_string(inside.width()) + "x" + std::to_string(inside.height()) + " at scale " +
                 std::to_string(Scale()));

    EXPECT_TRUE(inside.contains(grid->geometry()));
    EXPECT_GE(form->Image1->width(), std::min(kNarrowWindowPreviewWidth, inside.width() / 3));
    // The designed grid width wherever the preview keeps its usable width beside it.
    if (inside.width() >= kGridWidth + kNarrowWindowPreviewWidth) {
        EXPECT_EQ(grid->width(), kGridWidth);
    }
    EXPECT_TRUE(inside.contains(form->Image1->geometry()));
    for (QScrollBar* bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()}) {
        if (!bar->isVisible()) continue;
        EXPECT_TRUE(inside.contains(QRect(bar->mapTo(form.get(), QPoint(0, 0)), bar->size())));
    }
    const QRect viewport = grid->viewport()->geometry();
    for (const auto& [col, row] : {std::pair{13, 1}, std::pair{13, 20}, std::pair{1, 20}}) {
        ScrollIntoView(col, row);
        const QRect cell = grid->CellRect(col, row);
        EXPECT_FALSE(cell.isEmpty()) << col << "," << row;
        EXPECT_TRUE(viewport.contains(cell)) << col << "," << row;
        EXPECT_EQ(cell.size(), QSize(grid->ColWidth(col), 64)) << col << "," << row;
    }
}

// Every heading is drawn whole in the grid's font as the system resolved it, and stays whole in a
// larger font; no column is narrower than designed. Measured on the drawn pixels: the heading's
// ink in its cell is all the ink the same text leaves when nothing cuts it.
TEST_F(MainWindowTest, HeadingsAreWholeInTheSystemsFont) {
    TStringGrid* grid = form->StringGrid1;
    const auto inkOf = [&](const QImage& image) {
        return test::Count(image, [](QRgb p) { return qGray(p) < 128; });
    };
    const auto uncut = [&](const QString& text, const QSize& cell) {
        QImage image(QSize(qRound((cell.width() + 200) * Scale()), qRound(cell.height() * Scale())),
                     QImage::Format_RGB32);
        image.setDevicePixelRatio(Scale());
        image.fill(ButtonFace());
        QPainter painter(&image);
        painter.setFont(grid->font());
        painter.setPen(WindowText());
        painter.drawText(kCellTextInset, kCellTextInset + QFontMetrics(grid->font()).ascent(), text);
        return image;
    };
    for (int pixelSize : {0, 24}) {
        if (pixelSize > 0) {
            QFont larger = grid->font();
            larger.setPixelSize(pixelSize);
            grid->setFont(larger);
        }
        for (int c = 0; c < grid->ColCount(); ++c) {
            const QString heading = grid->Cells(c, 0);
            EXPECT_GE(grid->ColWidth(c), c < 2 ? 200 : 64) << heading.toStdString();
            const QImage cell = CellPixels(c, 0);
            ASSERT_FALSE(cell.isNull()) << heading.toStdString();
            EXPECT_EQ(inkOf(cell), inkOf(uncut(heading, grid->CellRect(c, 0).size())))
                << heading.toStdString() << " at " << pixelSize;
        }
    }
}

// A cell whose text is cut (a long name, a long list of additional-information keys) shows it
// whole in a tooltip; a cell whose text fits shows none.
TEST_F(MainWindowTest, ACutTextShowsWholeInATooltip) {
    TTestLayer layer = TTestLayer::Solid("A layer with a name far too long for its column of the grid", 0, 0,
                                         8, 8, 10, 20, 30);
    for (const char* key : {"lyid", "clbl", "infx", "knko", "lspf", "lclr", "shmd", "fxrp", "lnsr", "lyvr"})
        layer.blocks.push_back({key, {0, 0, 0, 0}});
    TTestDocument document;
    document.layers = {layer};
    Load(Write("long.psd", document));
    TStringGrid* grid = form->StringGrid1;
    ASSERT_EQ(grid->RowCount(), 2);
    const QString extras = grid->Cells(11, 1);
    ASSERT_TRUE(extras.contains(QStringLiteral("lyvr"))) << extras.toStdString();

    const auto tooltipAt = [&](int col, int row) {
        // A tooltip goes a moment after it is told to.
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::kPatienceMs));
        auto [target, at] = ClickTarget(col, row);
        QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(0, 1), grid->Cells(0, 1));
    EXPECT_EQ(tooltipAt(11, 1), extras);
    EXPECT_EQ(tooltipAt(2, 1), QString()) << "the top fits its cell";
    EXPECT_EQ(tooltipAt(13, 1), QString()) << "the preview has no text";
    // Widened enough, the name fits and its tooltip goes.
    grid->SetColWidth(0, QFontMetrics(grid->font()).horizontalAdvance(grid->Cells(0, 1)) + 8);
    EXPECT_EQ(tooltipAt(0, 1), QString());
    QToolTip::hideText();
}

// Thumbnails and the preview are drawn at the screen's device pixels: a layer of one-pixel
// stripes exactly as wide as the cell (and the pane) is in device pixels shows every stripe.
TEST_F(MainWindowTest, ThumbnailsAndThePreviewAreSharpAtTheScreensScale) {
    TStringGrid* grid = form->StringGrid1;
    const int cellWidth = grid->ColWidth(13);
    const auto pixels = static_cast<std::uint32_t>(qRound(cellWidth * Scale()));
    // The pane at its narrowest beside the whole grid, and a second layer as wide as it.
    form->resize(kGridWidth + kNarrowWindowPreviewWidth, 599);
    QApplication::processEvents();
    ASSERT_EQ(form->Image1->width(), kNarrowWindowPreviewWidth);
    const auto panePixels = static_cast<std::uint32_t>(qRound(kNarrowWindowPreviewWidth * Scale()));
    TTestDocument document;
    document.layers = {Stripes("Stripes", pixels, pixels), Stripes("Wide", panePixels, pixels)};
    Load(Write("stripes.psd", document));

    const QImage thumbnail = CellPixels(13, 1);
    ASSERT_EQ(thumbnail.width(), static_cast<int>(pixels));
    EXPECT_EQ(ChangesAlongTheMiddleRow(thumbnail), static_cast<int>(pixels) - 1);

    grid->SelectRowByUser(1, 2);
    const QImage pane = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pane.width(), static_cast<int>(panePixels));
    EXPECT_EQ(ChangesAlongTheMiddleRow(pane), static_cast<int>(panePixels) - 1);
}

// Whether the platform the tests run on has any font to draw with (Qt's offscreen platform on
// Windows has none).
bool ThereAreScalableFonts() {
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(),
                       [](const QString& family) { return QFontDatabase::isScalable(family); });
}

// The window's texts are drawn at their designed sizes in a scalable face: the designed one where
// the system has it so, otherwise the system's own, never a face Qt's matcher found nearest.
TEST_F(MainWindowTest, TextsAreInAScalableFaceAtTheirDesignedSizes) {
    if (!ThereAreScalableFonts()) GTEST_SKIP() << "no fonts on this platform";
    const QString designed = QStringLiteral("MS Sans Serif");
    const struct {
        QWidget* widget;
        int pixels;
    } cases[] = {{form.get(), 11},      {form->BitBtn2, 11},
                 {form->BitBtn1, 11},   {form->LayerInfoCheckBox, 11},
                 {form->CheckBox1, 11}, {form->StringGrid1, 16}};
    for (const auto& c : cases) {
        const QFont font = c.widget->font();
        const std::string what = c.widget->metaObject()->className() + (": " + font.family().toStdString());
        EXPECT_EQ(font.pixelSize(), c.pixels) << what;
        EXPECT_TRUE(QFontDatabase::isScalable(font.family())) << what;
        EXPECT_TRUE(QFontDatabase::isScalable(QFontInfo(font).family()))
            << what << " drawn in " << QFontInfo(font).family().toStdString();
        if (QFontDatabase::isScalable(designed)) {
            EXPECT_EQ(font.family(), designed) << what;
        }
    }
}

// Qt's own file dialog (where the system has none of its own) opens on this screen at a size
// that shows a file's name, size and type whole, with the filter "*.psd".
TEST_F(MainWindowTest, TheFileDialogShowsAFilesNameSizeAndTypeWhole) {
    if (!ThereAreScalableFonts()) GTEST_SKIP() << "no fonts on this platform";
    const std::string name = "poster_for_the_spring_campaign_final_2.psd";
    test::WriteFileBytes((folder / name).string(), std::vector<std::uint8_t>(253952, 0));
    // The dialog keeps its last folder and columns in Qt's settings: here not the user's.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder.string()));
    TQtDialogs real(form.get());
    QString filter;
    std::vector<std::string> cut;
    bool onTheScreen = false;
    bool systemsOwn = false;
    const auto inspect = [&](QFileDialog* dialog) {
        filter = dialog->selectedNameFilter();
        auto* list = dialog->findChild<QTreeView*>();
        systemsOwn = list == nullptr;
        if (systemsOwn) return;
        auto* files = qobject_cast<QFileSystemModel*>(list->model());
        ASSERT_NE(files, nullptr);
        dialog->setDirectory(QString::fromStdString(folder.string()));
        const QString path = QString::fromStdString((folder / name).string());
        // Read in the background: the row is there once its type is known.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const QModelIndex row = files->index(path);
            return row.isValid() && !files->index(row.row(), 2, row.parent()).data().toString().isEmpty();
        }));
        QTest::qWait(100);
        const QModelIndex row = files->index(path);
        const QHeaderView* header = list->header();
        for (int column = 0; column < 3; ++column) {
            const QModelIndex cell = files->index(row.row(), column, row.parent());
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            if (list->columnWidth(column) < list->sizeHintForIndex(cell).width() ||
                right > list->viewport()->width())
                cut.push_back(cell.data().toString().toStdString());
        }
        onTheScreen = form->screen()->availableGeometry().contains(dialog->frameGeometry());
    };
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        inspect(dialog);
        dialog->reject();
    });
    EXPECT_EQ(real.ChooseFile(), std::nullopt);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    EXPECT_EQ(filter, QStringLiteral("*.psd (*.psd)"));
    if (systemsOwn) GTEST_SKIP() << "the system's own file dialog sizes itself";
    EXPECT_TRUE(cut.empty()) << "cut: " << (cut.empty() ? "" : cut.front());
    EXPECT_TRUE(onTheScreen);
}

// The window carries the program's icon for its title bar and task switcher, in every size
// drawn for it.
TEST_F(MainWindowTest, TheWindowCarriesTheProgramsIcon) {
    const QIcon icon = form->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage drawn = icon.pixmap(QSize(size, size), 1.0).toImage();
        EXPECT_EQ(drawn.size(), QSize(size, size));
        EXPECT_GT(test::Count(drawn.convertToFormat(QImage::Format_ARGB32),
                              [](QRgb p) { return p != qRgb(0, 0, 0) && p != qRgb(255, 255, 255); }),
                  size * size / 4)
            << size;
    }
}

} // namespace
} // namespace psdkvx
