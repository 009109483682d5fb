// The main window driven as a user would: its controls, a load of real and written PSD
// files through the scripted dialogs, the colours and thumbnails on grabbed pixels, the
// preview pane, the two messages and the default error handler.
#include "WindowTestSupport.h"
#include "commands/ProjectFile.h"
#include "platform/Paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace psdkvx {
namespace {

namespace fs = std::filesystem;
using test::CancelOnceTheProgressBoxShows;
using test::Count;
using test::CountColour;
using test::kBlue;
using test::kFixtures;
using test::MainWindowTest;
using test::ReadText;
using test::TTestDocument;
using test::TTestLayer;

TEST_F(MainWindowTest, StartState) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("PSD convert to KVX - v1.8"));
    EXPECT_EQ(form->BitBtn2->text(), QStringLiteral("Load PSD"));
    EXPECT_EQ(form->BitBtn1->text(), QStringLiteral("Save KVX"));
    EXPECT_EQ(form->LayerInfoCheckBox->text(), QStringLiteral("Only Layer info"));
    EXPECT_EQ(form->CheckBox1->text(), QStringLiteral("Optimalization"));
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_FALSE(form->LayerInfoCheckBox->isChecked());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->Image1->Picture(), nullptr);
    EXPECT_EQ(form->Document.LayerCount, 0);

    TStringGrid* grid = form->StringGrid1;
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->ColCount(), 14);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(form->focusWidget(), grid);
    const char* headings[] = {"Name",      "Info",    "Top",      "Left",  "Bottom", "Right", "Channels",
                              "Blendmode", "Opacity", "Clipping", "Flags", "Extras", "Info",  "Preview"};
    for (int c = 0; c < 14; ++c) {
        EXPECT_EQ(grid->Cells(c, 0), QString::fromLatin1(headings[c])) << c;
        EXPECT_TRUE(grid->Cells(c, 1).isEmpty()) << c;
    }
    // Every heading is painted on the button face in the window-text colour.
    for (int c : {0, 1, 13}) {
        const QImage cell = CellPixels(c, 0);
        EXPECT_GT(CountColour(cell, ButtonFace()), cell.width() * cell.height() / 2) << c;
        EXPECT_GT(CountColour(cell, WindowText()), 0) << c;
    }
    // The empty row is selected: highlight outside the name column, button face inside it.
    EXPECT_GT(CountColour(CellPixels(1, 1), Highlight()), 0);
    EXPECT_EQ(CountColour(CellPixels(0, 1), Highlight()), 0);
}

// Tab and Shift+Tab pressed as a user presses them: from the grid through "Save KVX", "Load PSD",
// "Only Layer info", "Optimalization" and round again (a disabled command is passed over), never
// moving between the grid's cells.
TEST_F(MainWindowTest, TabAndShiftTabFollowTheFocusOrderAndLeaveTheGridRowAlone) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                       TTestLayer::Solid("Ink", 0, 0, 8, 8, 10, 20, 30)};
    const std::string path = Write("two.psd", document);
    TStringGrid* grid = form->StringGrid1;
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), test::kPatienceMs));

    const auto walk = [&](Qt::KeyboardModifiers modifiers, int presses) {
        std::vector<QWidget*> seen;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen.push_back(QApplication::focusWidget());
        }
        return seen;
    };
    const struct {
        const char* when;
        bool loaded;
    } states[] = {{"at start", false}, {"after a load", true}};
    for (const auto& state : states) {
        if (state.loaded) {
            Load(path);
            ASSERT_TRUE(errors.empty());
            ASSERT_TRUE(form->BitBtn1->isEnabled());
            grid->SetRow(2);
        }
        ASSERT_EQ(QApplication::focusWidget(), grid) << state.when;
        const QModelIndex current = grid->currentIndex();
        // Disabled commands ("Save KVX" at start, "Load PSD" after a load) are passed over.
        std::vector<QWidget*> forward;
        for (QWidget* w : std::initializer_list<QWidget*>{form->BitBtn1, form->BitBtn2,
                                                          form->LayerInfoCheckBox, form->CheckBox1, grid})
            if (w->isEnabled()) forward.push_back(w);
        EXPECT_EQ(walk(Qt::NoModifier, static_cast<int>(forward.size())), forward) << state.when;
        std::vector<QWidget*> backward(forward.rbegin() + 1, forward.rend());
        backward.push_back(grid);
        EXPECT_EQ(walk(Qt::ShiftModifier, static_cast<int>(backward.size())), backward) << state.when;
        EXPECT_EQ(grid->currentIndex(), current) << state.when;
    }
}

// After a load the grid has the focus, so the arrow keys move the selection at once.
TEST_F(MainWindowTest, AfterALoadDownMovesTheSelection) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                       TTestLayer::Solid("Ink", 0, 0, 8, 8, 10, 20, 30)};
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), test::kPatienceMs));
    form->BitBtn2->setFocus(); // where a user who pressed "Load PSD" leaves it
    Load(Write("two.psd", document));
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(QApplication::focusWidget(), form->StringGrid1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(form->StringGrid1->Row(), 2);
    EXPECT_NE(form->Image1->Picture(), nullptr);
}

// Wherever the keyboard is, the control shows it, also when a mouse click put it there or a
// command gave it back: a button clicked (the save's question answered No) and a check box
// clicked look different with the keyboard on them than without.
TEST_F(MainWindowTest, TheFocusShowsAfterMouseClicksToo) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 0, 0, 4, 4, 1, 2, 3)};
    const std::string psd = Write("poster.psd", document);
    Load(psd);
    test::WriteFileBytes(ProjectFileName(psd), {'x'});
    Activate(form.get());
    const auto look = [](QWidget* control) { return control->grab().toImage(); };
    const auto awayFromControls = [this] { QTest::mouseMove(form->StringGrid1->viewport(), QPoint(5, 5)); };

    dialogs->Answers.push_back(false);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    ASSERT_EQ(dialogs->Confirmations.size(), 1u);
    ASSERT_EQ(QApplication::focusWidget(), form->BitBtn1);
    awayFromControls();
    const QImage saveWithKeyboard = look(form->BitBtn1);

    QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), form->CheckBox1);
    awayFromControls();
    const QImage checkBoxWithKeyboard = look(form->CheckBox1);
    EXPECT_NE(look(form->BitBtn1), saveWithKeyboard) << "the focus does not show on Save KVX";

    QTest::mouseClick(form->BitBtn1, Qt::LeftButton); // No again
    ASSERT_EQ(QApplication::focusWidget(), form->BitBtn1);
    awayFromControls();
    EXPECT_NE(look(form->CheckBox1), checkBoxWithKeyboard) << "the focus does not show on the check box";
    EXPECT_EQ(look(form->BitBtn1), saveWithKeyboard);
}

// End and Home go to the last and the first row, as the arrows do: through the select handler,
// so the preview follows.
TEST_F(MainWindowTest, EndAndHomeGoToTheLastAndTheFirstRow) {
    TTestDocument document;
    for (int i = 1; i <= 30; ++i)
        document.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, i, 8, 10, 20, 30));
    Activate(form.get());
    Load(Write("thirty.psd", document));
    ASSERT_TRUE(errors.empty());
    TStringGrid* grid = form->StringGrid1;
    ASSERT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(grid->Row(), 30);
    ASSERT_NE(form->Image1->Picture(), nullptr);
    EXPECT_EQ(form->Image1->Picture()->Width(), 30u) << "the preview shows the last layer";
    QApplication::processEvents();
    EXPECT_FALSE(grid->CellRect(1, 30).isEmpty()) << "the last row is scrolled into sight";
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(form->Image1->Picture()->Width(), 1u) << "the preview shows the first layer";
    QApplication::processEvents();
    EXPECT_FALSE(grid->CellRect(1, 1).isEmpty()) << "the first row is scrolled into sight";
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->Row(), 2) << "the arrows go on from there";
}

// Every caption is drawn whole with the font the control really has, whatever it resolved to.
TEST_F(MainWindowTest, EveryCaptionFitsItsControl) {
    const std::vector<QAbstractButton*> controls = {form->BitBtn2, form->BitBtn1, form->LayerInfoCheckBox,
                                                    form->CheckBox1};
    for (int pixelSize : {0, 16, 20}) {
        if (pixelSize > 0) {
            QFont larger = form->font();
            larger.setPixelSize(pixelSize);
            form->setFont(larger);
        }
        // The buttons keep their designed size; their short captions fit the default font.
        for (QAbstractButton* control : controls) {
            const bool checkBox = control == form->LayerInfoCheckBox || control == form->CheckBox1;
            if (!checkBox && pixelSize > 0) continue;
            EXPECT_LE(control->sizeHint().width(), control->width())
                << control->text().toStdString() << " at " << pixelSize;
            if (checkBox) {
                EXPECT_GE(control->width(), kCheckBoxWidth);
            }
        }
        // The check boxes sit side by side without overlapping.
        EXPECT_EQ(form->LayerInfoCheckBox->x(), kCheckBoxLeft);
        EXPECT_GT(form->CheckBox1->x(), form->LayerInfoCheckBox->geometry().right());
    }
}

// The restored window keeps its designed place and size where the screen allows, and otherwise
// lies wholly on the screen's available area, shrunk only when it must be.
TEST(RestoredWindow, FitsOnTheScreen) {
    const QRect designed(724, 125, kRestoredFrameWidth, kRestoredFrameHeight);
    const struct {
        QRect available;
        QRect expected;
    } cases[] = {
        {QRect(0, 0, 2560, 1400), designed},
        {QRect(0, 0, 1920, 1040), QRect(596, 125, 1324, 633)},
        {QRect(0, 0, 1600, 860), QRect(276, 125, 1324, 633)},
        {QRect(0, 0, 1024, 728), QRect(0, 95, 1024, 633)},
        {QRect(0, 0, 800, 570), QRect(0, 0, 800, 570)},
        {QRect(1920, 30, 1280, 994), QRect(1920, 125, 1280, 633)}, // a second screen with a top panel
    };
    for (const auto& c : cases) {
        const QRect fitted = FitOnScreen(designed, c.available);
        EXPECT_EQ(fitted, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_TRUE(c.available.contains(fitted));
    }
}

TEST_F(MainWindowTest, RestoredWindowLiesOnTheScreen) {
    const QRect available = form->screen()->availableGeometry();
    const QRect client = form->geometry();
    EXPECT_TRUE(available.contains(client.adjusted(-4, -30, 4, 4)))
        << client.x() << "," << client.y() << " " << client.width() << "x" << client.height();
    if (available.width() >= kRestoredFrameWidth && available.height() >= kRestoredFrameHeight) {
        EXPECT_EQ(client.size(), QSize(kRestoredClientWidth, kRestoredClientHeight));
    }
}

// Where the rest beside the designed grid is a usable preview (256 pixels), the grid keeps its
// width and the preview takes the rest; in a narrower window (the restored window, a 1366-pixel
// laptop screen, a large scale) the preview keeps the usable width and the grid gives way, its
// scroll bars inside the window. The widths meet without a jump where the two rules meet.
TEST_F(MainWindowTest, DockingKeepsTheGridWidthWhereThereIsRoomAndThePreviewAlways) {
    const struct {
        int width;
        int gridWidth;
        int paneWidth;
    } cases[] = {{1553, 1297, 256}, {1600, 1297, 303}, {1920, 1297, 623}, {1552, 1296, 256},
                 {1366, 1110, 256}, {1316, 1060, 256}, {1315, 1059, 256}, {1272, 1016, 256},
                 {1024, 768, 256},  {900, 644, 256},   {600, 400, 200}};
    for (const auto& c : cases) {
        form->resize(c.width, 599);
        EXPECT_EQ(form->Panel1->width(), c.width);
        EXPECT_EQ(form->StringGrid1->width(), c.gridWidth) << c.width;
        EXPECT_EQ(form->StringGrid1->height(), 599 - 41);
        EXPECT_EQ(form->Image1->width(), c.paneWidth) << c.width;
        EXPECT_EQ(form->Image1->geometry().right(), c.width - 1) << c.width;
        EXPECT_EQ(form->Image1->x(), form->StringGrid1->geometry().right() + 1) << c.width;
    }
}

TEST_F(MainWindowTest, CancelledDialogChangesNothing) {
    form->BitBtn2Click();
    EXPECT_EQ(dialogs->FileRequests, 1);
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->StringGrid1->RowCount(), 2);
}

TEST_F(MainWindowTest, FixtureLoadColoursRowsAndShowsThumbnails) {
    if (!LoadFixture("rgb8-groups-hidden.psd")) GTEST_SKIP() << "PSD fixtures not found in " << kFixtures;
    ASSERT_TRUE(errors.empty()) << errors.front().second.toStdString();
    TStringGrid* grid = form->StringGrid1;
    ASSERT_EQ(grid->RowCount(), 8);
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(form->Image1->Picture(), nullptr);
    EXPECT_EQ(grid->Cells(0, 3), QStringLiteral("Shape_1"));

    // Rows 2, 4, 5, 7 are group markers (4 also hidden): blue. Row 3 carries flag bit 16 as a
    // fill layer but is no group: window text.
    const struct {
        int row;
        bool blue;
    } rows[] = {{1, false}, {2, true}, {3, false}, {4, true}, {5, true}, {6, false}, {7, true}};
    for (const auto& r : rows) {
        for (int col : {0, 2}) {
            const QImage cell = CellPixels(col, r.row);
            const int blue = CountColour(cell, QColor(kBlue));
            // Text in any lighter colour has no pixel of the window text's own colour.
            const int plain = CountColour(cell, WindowText());
            EXPECT_EQ(blue > 0, r.blue) << "row " << r.row << " col " << col;
            EXPECT_EQ(plain > 0, !r.blue) << "row " << r.row << " col " << col;
        }
    }

    // Shape 2 (row 6) is a red disc with transparent corners: red inside, the window colour in
    // the corners. Group markers have no thumbnail.
    const QImage shape2 = CellPixels(13, 6);
    ASSERT_FALSE(shape2.isNull());
    EXPECT_GT(Count(shape2, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; }),
              shape2.width() * shape2.height() / 3);
    EXPECT_EQ(QColor(shape2.pixel(0, 0)), WindowColour());
    const QImage marker = CellPixels(13, 4);
    EXPECT_EQ(CountColour(marker, WindowColour()), marker.width() * marker.height());

    // A taller row and a wider column get a thumbnail scaled to the new cell. (The column may
    // start wider than 64 when its heading needs more in the system's font.)
    const int redBefore = Count(shape2, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 80; });
    const int wider = std::max(100, form->StringGrid1->ColWidth(13));
    form->StringGrid1->SetRowHeight(6, 128);
    form->StringGrid1->SetColWidth(13, wider);
    const QImage larger = CellPixels(13, 6);
    EXPECT_EQ(larger.size(), QSize(qRound(wider * Scale()), qRound(128 * Scale())));
    EXPECT_GT(Count(larger, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 80; }), 2 * redBefore);

    // In the selected row the thumbnail's transparent parts show the highlight.
    grid->SetRow(6);
    const QImage selected = CellPixels(13, 6);
    EXPECT_EQ(QColor(selected.pixel(0, 0)), Highlight());
    EXPECT_EQ(form->Image1->Picture(), nullptr) << "the program's own selection shows nothing";
}

TEST_F(MainWindowTest, HiddenLayersAreGreyAndGroupMarkersBlue) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Paper", 0, 0, 8, 8, 255, 255, 255),
                       TTestLayer::Solid("Sketch", 0, 0, 8, 8, 10, 20, 30),
                       TTestLayer::GroupFolder("Hidden folder", 24 | 2), TTestLayer::GroupEnd()};
    document.layers[1].flags = 2;
    Load(Write("hidden.psd", document));
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(form->StringGrid1->RowCount(), 5);
    ASSERT_NE(GreyText(), WindowText());
    // The grey reads on both backgrounds it is drawn on (a row's cells and its name cell).
    EXPECT_GE(ContrastRatio(GreyText(), WindowColour()), kReadableContrast);
    EXPECT_GE(ContrastRatio(GreyText(), ButtonFace()), kReadableContrast);
    const struct {
        int row;
        QColor text;
    } rows[] = {{1, WindowText()}, {2, GreyText()}, {3, QColor(kBlue)}, {4, QColor(kBlue)}};
    // The selected row keeps these colours on the highlight.
    for (int selectedRow : {1, 2, 3}) {
        form->StringGrid1->SetRow(selectedRow);
        for (const auto& r : rows)
            for (int col : {0, 1}) {
                const QImage cell = CellPixels(col, r.row);
                EXPECT_GT(CountColour(cell, r.text), 0)
                    << "row " << r.row << " col " << col << " selected " << selectedRow;
                // Smoothed edges of black text pass through greys; grey text never reaches black.
                if (r.text != WindowText()) {
                    EXPECT_EQ(CountColour(cell, WindowText()), 0)
                        << "row " << r.row << " col " << col << " selected " << selectedRow;
                }
            }
    }
}

TEST_F(MainWindowTest, SelectingARowShowsACopyOfItsLayer) {
    if (!LoadFixture("rgb8-groups-hidden.psd")) GTEST_SKIP() << "PSD fixtures not found in " << kFixtures;
    TStringGrid* grid = form->StringGrid1;

    // A click on the name column or the heading row selects nothing.
    auto [header, inHeader] = ClickTarget(0, 3);
    QTest::mouseClick(header, Qt::LeftButton, {}, inHeader);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(form->Image1->Picture(), nullptr);

    // A click on a cell of row 6 selects the row and shows Shape 2 in the pane.
    auto [cells, inCells] = ClickTarget(3, 6);
    QTest::mouseClick(cells, Qt::LeftButton, {}, inCells);
    EXPECT_EQ(grid->Row(), 6);
    const TPNGObject* shown = form->Image1->Picture();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, form->Document.Layers[6].Image.get());
    EXPECT_EQ(shown->Width(), 43u);
    EXPECT_EQ(shown->Height(), 62u);

    // The pane is filled by the stretched layer: red in the middle, button face at the corners.
    form->resize(1600, 599);
    const QImage pane = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb middle = pane.pixel(pane.width() / 2, pane.height() / 2);
    EXPECT_GT(qRed(middle), 180);
    EXPECT_LT(qGreen(middle), 80);
    EXPECT_EQ(QColor(pane.pixel(0, 0)), form->palette().color(QPalette::Active, QPalette::Button));

    // A group marker row is selected but leaves the pane as it was.
    grid->SelectRowByUser(1, 7);
    EXPECT_EQ(grid->Row(), 7);
    EXPECT_EQ(form->Image1->Picture(), shown);

    // Arrow keys go through the same handler: up from 7 reaches Shape 2 (row 6) again, then
    // row 5 (a marker) keeps it.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 6);
    EXPECT_NE(form->Image1->Picture(), shown) << "a new copy for the new selection";
    shown = form->Image1->Picture();
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(grid->Row(), 5);
    EXPECT_EQ(form->Image1->Picture(), shown);

    grid->SelectRowByUser(1, 3);
    ASSERT_NE(form->Image1->Picture(), nullptr);
    EXPECT_EQ(form->Image1->Picture()->Width(), 55u);
}

TEST_F(MainWindowTest, OnlyLayerInfoGivesNoThumbnailsAndNoPreview) {
    if (!LoadFixture("rgb8-groups-hidden.psd", true))
        GTEST_SKIP() << "PSD fixtures not found in " << kFixtures;
    ASSERT_EQ(form->StringGrid1->RowCount(), 8);
    for (int row : {3, 6}) {
        const QImage cell = CellPixels(13, row);
        EXPECT_EQ(CountColour(cell, WindowColour()), cell.width() * cell.height()) << row;
        form->StringGrid1->SelectRowByUser(1, row);
        EXPECT_EQ(form->Image1->Picture(), nullptr) << row;
    }
}

TEST_F(MainWindowTest, RepeatedNamesGiveTheMessageAndNoSave) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 0, 0, 4, 4, 1, 2, 3),
                       TTestLayer::Solid("logo", 0, 0, 4, 4, 4, 5, 6)};
    Load(Write("repeats.psd", document));
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0], "Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\nlogo,");
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_EQ(form->StringGrid1->RowCount(), 3);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowTest, ExistingProjectFileAsksAndOnlyYesWrites) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 2, 3, 4, 4, 200, 10, 10)};
    const std::string psd = Write("poster.psd", document);
    Load(psd);
    ASSERT_TRUE(form->BitBtn1->isEnabled());
    form->CheckBox1->setChecked(false);
    const fs::path kvx = ProjectFileName(psd);
    const fs::path png = folder / "poster_Logo(2,3).png";
    { std::ofstream(kvx) << "old"; }

    dialogs->Answers = {false};
    form->BitBtn1Click();
    ASSERT_EQ(dialogs->Confirmations.size(), 1u);
    EXPECT_EQ(dialogs->Confirmations[0].first, "Confirm");
    EXPECT_EQ(dialogs->Confirmations[0].second,
              "A KVX f\xC3\xA1jl m\xC3\xA1r l\xC3\xA9tezik, biztos fel\xC3\xBCl\xC3\xADrja?");
    EXPECT_EQ(ReadText(kvx), "old");
    EXPECT_FALSE(fs::exists(png));
    EXPECT_TRUE(form->BitBtn1->isEnabled());

    dialogs->Answers = {true};
    form->BitBtn1Click();
    EXPECT_EQ(dialogs->Confirmations.size(), 2u);
    EXPECT_NE(ReadText(kvx), "old");
    EXPECT_TRUE(fs::exists(png));
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_TRUE(errors.empty());
}

// Saving again what is already there touches no file: same identity, same time.
TEST_F(MainWindowTest, SavingAgainLeavesUnchangedFilesAlone) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 2, 3, 4, 4, 200, 10, 10),
                       TTestLayer::Solid("Moon", 5, 6, 7, 3, 1, 2, 3, 0)};
    const std::string psd = Write("poster.psd", document);
    Load(psd);
    form->CheckBox1->setChecked(false);
    form->BitBtn1Click();
    const auto stamps = [&] {
        std::map<std::string, std::optional<TFileStamp>> all;
        for (const auto& entry : fs::directory_iterator(folder))
            all[entry.path().filename().string()] = FileStampOf(entry.path().string());
        return all;
    };
    const auto before = stamps();
    ASSERT_EQ(before.size(), 4u); // the PSD, the project file, two PNGs
    dialogs->Answers = {true};
    form->BitBtn1Click();
    EXPECT_EQ(dialogs->Confirmations.size(), 1u);
    EXPECT_EQ(stamps(), before);
    EXPECT_TRUE(errors.empty());
}

// The overwrite question in the real question box, answered from the keyboard: Yes (Enter) or
// No (Escape), the keyboard is back on "Save KVX" afterwards, so the next Space saves again and
// never ticks a check box.
TEST_F(MainWindowTest, AfterTheOverwriteQuestionTheKeyboardIsBackOnSaveKvx) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 2, 3, 4, 4, 200, 10, 10)};
    const std::string psd = Write("poster.psd", document);
    TForm1 window; // the real dialogs and question box
    window.show();
    window.LoadFile(psd);
    ASSERT_TRUE(window.BitBtn1->isEnabled());
    window.CheckBox1->setChecked(false);
    { std::ofstream(ProjectFileName(psd)) << "old"; }
    Activate(&window);
    window.BitBtn1->setFocus();

    int questions = 0;
    const auto answerWith = [&](Qt::Key key) {
        QTimer::singleShot(0, [&questions, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ++questions;
            QTest::keyClick(box, key);
        });
    };
    for (Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(answer == Qt::Key_Return ? "Yes" : "No");
        const int before = questions;
        answerWith(answer);
        QWidget* keyboard = QApplication::focusWidget();
        ASSERT_EQ(keyboard, window.BitBtn1);
        QTest::keyClick(keyboard, Qt::Key_Space);
        EXPECT_EQ(questions, before + 1) << "Space pressed \"Save KVX\", which asked";
        // The question box is gone: the window manager makes the window active again.
        Activate(&window);
        EXPECT_EQ(QApplication::focusWidget(), window.BitBtn1);
        EXPECT_FALSE(window.LayerInfoCheckBox->isChecked());
        EXPECT_FALSE(window.CheckBox1->isChecked());
        EXPECT_EQ(ReadText(ProjectFileName(psd)) == "old", answer == Qt::Key_Escape && before == 0);
    }
    EXPECT_TRUE(errors.empty());
}

// Cancel while a document is read leaves the window as it was before "Load PSD", which stays
// available; the next load reads the document.
TEST_F(MainWindowTest, CancelledLoadLeavesTheWindowAsItWas) {
    TTestDocument document;
    for (int i = 0; i < 4; ++i)
        document.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, 64, 64, 10, 20, 30));
    const std::string psd = Write("many.psd", document);
    bool cancelled = false;
    form->Seams.LoadProgress.LayersDecoded = [&](std::size_t, std::size_t) {
        if (cancelled) return;
        cancelled = true;
        CancelOnceTheProgressBoxShows(form.get());
    };
    Load(psd);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    EXPECT_EQ(form->StringGrid1->RowCount(), 2);
    EXPECT_EQ(form->Document.LayerCount, 0);
    const auto* box = form->findChild<TProgressDialog*>();
    EXPECT_TRUE(box == nullptr || !box->isVisible());

    Load(psd);
    EXPECT_EQ(form->StringGrid1->RowCount(), 5);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
}

// The user presses Cancel in the progress box of a save once its first PNG is written: that
// PNG is complete, no later one is started, no temporary file is left, the project file there
// before stays byte for byte, the optimizer is not started, and a plain message says what the
// save left. A save that finishes shows nothing.
TEST_F(MainWindowTest, CancelledSaveKeepsTheFirstPngWholeAndStartsNothingMore) {
    TTestDocument document;
    for (int i = 0; i < 6; ++i)
        document.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, 64, 64,
                                                    static_cast<std::uint8_t>(40 * i), 20, 30));
    const std::string psd = Write("many.psd", document);
    Load(psd);
    ASSERT_TRUE(form->BitBtn1->isEnabled());
    form->CheckBox1->setChecked(true);
    const std::string oldProject = "[Project]\r\nthe save before\r\n";
    std::ofstream(ProjectFileName(psd), std::ios::binary) << oldProject;
    dialogs->Answers.push_back(true); // replace it

    std::vector<std::string> optimized;
    form->Seams.SaveSettings.Jobs = 1;
    form->Seams.SaveSettings.StartProgram = [&](const std::string& program, const std::vector<std::string>&) {
        optimized.push_back(program);
        return true;
    };
    std::atomic<int> written = 0;
    bool triedInput = false;
    form->Seams.SaveSettings.PngWritten = [&](const TPngWritten&) {
        if (++written > 1) return;
        CancelOnceTheProgressBoxShows(form.get(), [&] {
            // Clicks meanwhile are dropped, not acted on.
            QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
            triedInput = true;
        });
    };
    form->BitBtn1Click();

    EXPECT_TRUE(errors.empty());
    QApplication::processEvents(); // where a replayed click would arrive
    EXPECT_TRUE(triedInput);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(optimized.empty());
    EXPECT_EQ(test::ReadText(ProjectFileName(psd)), oldProject);
    EXPECT_EQ(dialogs->Messages,
              std::vector<std::string>{
                  "Saving stopped: 1 of 6 PNG files written; the project file was not changed."});
    std::vector<std::string> pngs, others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".png")
            pngs.push_back(name);
        else if (name != "many.psd" && entry.path() != fs::path(ProjectFileName(psd)))
            others.push_back(name);
    }
    ASSERT_EQ(pngs, std::vector<std::string>{"many_Layer0(0,0).png"});
    const QImage first(QString::fromStdString((folder / pngs[0]).string()));
    EXPECT_EQ(first.size(), QSize(64, 64));
    EXPECT_TRUE(others.empty()) << others.front();
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    const auto* box = form->findChild<TProgressDialog*>();
    EXPECT_TRUE(box == nullptr || !box->isVisible());

    // Saved again to the end: the project file is replaced, and nothing more is said.
    form->Seams.SaveSettings.PngWritten = {};
    dialogs->Answers.push_back(true);
    form->BitBtn1Click();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(test::ReadText(ProjectFileName(psd)), ProjectFileText(form->Document));
    EXPECT_EQ(dialogs->Messages.size(), 1u) << dialogs->Messages.back();
}

TEST_F(MainWindowTest, UnreadableFileReachesTheDefaultErrorHandler) {
    const std::string missing = (folder / "missing.psd").string();
    Load(missing);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ApplicationTitle());
    EXPECT_EQ(errors[0].second, QString::fromStdString("Cannot open file " + missing + "."));
    EXPECT_EQ(form->StringGrid1->RowCount(), 2);
    EXPECT_FALSE(form->BitBtn2->isEnabled());
}

TEST_F(MainWindowTest, FailedSaveReachesTheDefaultErrorHandlerAndSaveStaysAvailable) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 0, 0, 4, 4, 1, 2, 3)};
    const std::string psd = Write("poster.psd", document);
    Load(psd);
    form->CheckBox1->setChecked(false);
    // A folder where the PNG should go cannot be replaced by a file.
    fs::create_directory(folder / "poster_Logo(0,0).png");
    form->BitBtn1Click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].second.endsWith(u'.'));
    EXPECT_TRUE(form->BitBtn1->isEnabled());
}

} // namespace
} // namespace psdkvx
