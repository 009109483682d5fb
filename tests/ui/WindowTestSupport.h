// What the window's tests share: a main window with scripted dialogs and a recorded default
// error handler, documents written into a scratch folder, the grid's pixels as the screen shows
// them (at its scale), and ways for slow work to wait for what the window does meanwhile.
#pragma once

#include "support/PsdWriter.h"
#include "support/ScriptedDialogs.h"
#include "support/WaitUntil.h"
#include "ui/Contrast.h"
#include "ui/MainUnit.h"
#include "widgets/Application.h"
#include "widgets/LongWork.h"
#include "widgets/ProgressDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace psdkvx::test {

namespace fs = std::filesystem;

inline const fs::path kFixtures = PSDKVX_FIXTURES_DIR;
inline constexpr QRgb kBlue = qRgb(0, 0, 255);
// How long a test waits for something a working window does at once, before it gives up and
// fails rather than hang. No working window comes near it.
inline constexpr std::chrono::seconds kHangBound = kPatience;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels of an image that pass a test, or that have exactly one colour.
inline int Count(const QImage& image, const std::function<bool(QRgb)>& test) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y) | 0xFF000000u)) ++count;
    return count;
}
inline int CountColour(const QImage& image, QColor colour) {
    const QRgb wanted = colour.rgb() | 0xFF000000u;
    return Count(image, [wanted](QRgb p) { return p == wanted; });
}

// Whether a progress box of long work is on the screen.
inline bool AProgressBoxIsShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TProgressDialog*>(widget) != nullptr && widget->isVisible()) return true;
    return false;
}

// Called on a worker thread (slow work), which it holds until then: runs `action` once on the
// window's thread when the progress box is up. `meanwhile` runs once on the window's thread
// before that. A box that does not come within kHangBound fails the test.
inline void WhenTheProgressBoxShows(QWidget* window, const std::function<void(TProgressDialog*)>& action,
                                    const std::function<void()>& meanwhile = {}) {
    bool ranMeanwhile = false;
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    for (bool done = false; !done; std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no progress box came while the work waited for it";
            return;
        }
        QMetaObject::invokeMethod(
            window,
            [&] {
                if (!ranMeanwhile && meanwhile) meanwhile();
                ranMeanwhile = true;
                auto* box = window->findChild<TProgressDialog*>();
                if (box == nullptr || !box->isVisible()) return;
                EXPECT_FALSE(box->Text()->text().isEmpty()) << "the box says what is being done";
                action(box);
                done = true;
            },
            Qt::BlockingQueuedConnection);
    }
}

// Presses Cancel in the progress box once it is up (see WhenTheProgressBoxShows).
inline void CancelOnceTheProgressBoxShows(QWidget* window, const std::function<void()>& meanwhile = {}) {
    WhenTheProgressBoxShows(
        window, [](TProgressDialog* box) { QTest::mouseClick(box->CancelButton(), Qt::LeftButton); },
        meanwhile);
}

// Called on a worker thread, which it holds: true once the window's long work has been asked to
// stop, false when it was not asked within kHangBound. Never blocks on the window's thread, so
// a window that waits for the work instead of asking it gets its answer late but gets it.
inline bool WaitUntilTheWorkIsAskedToStop(QWidget* window) {
    const auto asked = std::make_shared<std::atomic<bool>>(false);
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!asked->load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QMetaObject::invokeMethod(
            window,
            [window, asked] {
                const auto* work = window->findChild<TLongWork*>();
                if (work != nullptr && work->CancelRequested()) asked->store(true);
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        form = std::make_unique<TForm1>(std::move(scripted));
        form->show();
        previousSink = SetErrorSink([this](const QString& caption, const QString& text) {
            errors.emplace_back(caption, text);
            if (OnError) OnError();
        });
        // A new folder under the system's temporary folder: create_directory says false for one
        // that exists.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && folder.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / ("psdkvx-ui-" + std::to_string(random()));
            if (fs::create_directory(candidate)) folder = candidate;
        }
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        SetErrorSink(previousSink);
        form.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Load(const std::string& path, bool onlyLayerInfo = false) {
        dialogs->Files.emplace_back(path);
        form->LayerInfoCheckBox->setChecked(onlyLayerInfo);
        const bool wasActive = form->isActiveWindow();
        form->BitBtn2Click();
        // A load slow enough for its progress box (a busy machine) took the activation with the
        // box, and the offscreen platform gives it to no window when the box goes: the window
        // manager's part, making the window active again, is played here.
        if (wasActive && !form->isActiveWindow()) Activate(form.get());
    }
    // Loads a fixture, or tells the test to skip when the fixtures are not there.
    bool LoadFixture(const char* name, bool onlyLayerInfo = false) {
        const fs::path path = kFixtures / name;
        if (!fs::exists(path)) return false;
        Load(path.string(), onlyLayerInfo);
        return true;
    }
    std::string Write(const std::string& name, const TTestDocument& document) {
        const std::string path = (folder / name).string();
        WriteFileBytes(path, WritePsd(document));
        return path;
    }

    // Device pixels per logical pixel of the screen the window is on.
    qreal Scale() const { return form->devicePixelRatioF(); }
    // Scrolls the grid so that the cell (col, row) is in sight, as a user would.
    void ScrollIntoView(int col, int row) {
        TStringGrid* grid = form->StringGrid1;
        if (col == 0 && row == 0) return;
        // The grid lays out changed rows and columns once it gets back to the event loop.
        QApplication::processEvents();
        grid->scrollTo(grid->model()->index(std::max(row, 1) - 1, std::max(col, 1) - 1));
    }
    // The grid cell's pixels as the window shows them, in the screen's device pixels, with the
    // cell scrolled into sight first.
    QImage CellPixels(int col, int row) {
        ScrollIntoView(col, row);
        const QRect rect = form->StringGrid1->CellRect(col, row);
        if (rect.isEmpty()) return {};
        const QImage whole = form->StringGrid1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal scale = whole.devicePixelRatio();
        return whole.copy(QRect(QPoint(qRound(rect.x() * scale), qRound(rect.y() * scale)),
                                QSize(qRound(rect.width() * scale), qRound(rect.height() * scale))));
    }
    QColor Palette(QPalette::ColorGroup group, QPalette::ColorRole role) const {
        return form->StringGrid1->palette().color(group, role);
    }
    QColor WindowText() const { return Palette(QPalette::Active, QPalette::Text); }
    QColor GreyText() const { return ReadableGrey(WindowColour(), ButtonFace()); }
    QColor Highlight() const { return Palette(QPalette::Active, QPalette::Highlight); }
    QColor ButtonFace() const { return Palette(QPalette::Active, QPalette::Button); }
    QColor WindowColour() const { return Palette(QPalette::Active, QPalette::Base); }

    // Where a click on cell (col, row) lands in the widget that shows it, scrolled into sight.
    std::pair<QWidget*, QPoint> ClickTarget(int col, int row) {
        ScrollIntoView(col, row);
        TStringGrid* grid = form->StringGrid1;
        const QPoint centre = grid->CellRect(col, row).center();
        QWidget* target = col == 0 ? grid->verticalHeader()->viewport() : grid->viewport();
        return {target, target->mapFrom(grid, centre)};
    }

    // Makes the window the active one, as a click on it would, with the keyboard there.
    void Activate(QWidget* window) {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, kPatienceMs));
    }

    TScriptedDialogs* dialogs = nullptr;
    std::unique_ptr<TForm1> form;
    TErrorSink previousSink;
    std::vector<std::pair<QString, QString>> errors;
    // Runs on the window thread as each error reaches the default error handler.
    std::function<void()> OnError;
    fs::path folder;
};

} // namespace psdkvx::test
