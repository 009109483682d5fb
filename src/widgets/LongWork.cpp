#include "widgets/LongWork.h"

#include "widgets/Application.h"
#include "widgets/ProgressDialog.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <thread>

namespace psdkvx {

namespace {

// How often the progress box catches up with the work.
constexpr std::chrono::milliseconds kRefreshInterval{100};

// What the user does to one window while the work runs, and what the blocker does instead.
struct TBlockedInput {
    std::function<void()> Escape;    // Escape pressed in the window
    std::function<void()> Activated; // the window became the active one, or was clicked
    std::function<void()> Quit;      // the application asked to quit
    std::function<void()> Close;     // the window asked to close (its title bar's button)
};

// Swallows the user's input to one window while it lives: clicks, keys and dropped files
// meant for it while the work runs are dropped, not replayed once it ends, and the window is
// not closed yet. Escape, a click or the window's activation, a request to close the window and
// a request to quit are passed on.
// Other windows (the progress box) take input as usual.
class TInputBlocker : public QObject {
  public:
    TInputBlocker(QWidget* window, TBlockedInput instead) : window_(window), instead_(std::move(instead)) {
        qApp->installEventFilter(this);
    }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            // Quitting would close the window, which it refuses while the work runs, so the
            // request would be lost: it is kept for when the work has ended.
            instead_.Quit();
            return true;
        }
        if (watched == window_ && event->type() == QEvent::WindowActivate) {
            // The window system gave the window the keyboard (a click on it, a window manager
            // that ignores the progress box): the progress box, where the user works meanwhile,
            // takes the keyboard back.
            instead_.Activated();
            return false;
        }
        if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_) return false;
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            if (watched == window_) instead_.Close();
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) instead_.Escape();
            break;
        case QEvent::MouseButtonPress:
            instead_.Activated();
            break;
        default:
            break;
        }
        return true;
    }

  private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    QWidget* window_;
    TBlockedInput instead_;
};

// The busy pointer for as long as it lives.
class TBusyCursor {
  public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

TLongWork::TLongWork(QWidget* window, TDescribe describe)
    : QObject(window), window_(window), describe_(std::move(describe)) {}

TLongWork::~TLongWork() {
    delete box_;
}

void TLongWork::Run(const std::function<void()>& work) {
    bool quitAgain = false;
    TInputBlocker blocker(window_, {.Escape = [this] { Cancel(); },
                                    .Activated = [this] { BringProgressForward(); },
                                    .Quit =
                                        [this, &quitAgain] {
                                            quitAgain = true;
                                            quitRequested_ = true;
                                            Cancel();
                                        },
                                    .Close =
                                        [this] {
                                            closeRequested_ = true;
                                            Cancel();
                                        }});
    TBusyCursor busy;
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished_.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, this, &TLongWork::ShowProgress);
    delay.start(kProgressDelay);
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, this, &TLongWork::Refresh);
    refresh.start(kRefreshInterval);

    loop.exec();
    if (!finished_.load()) {
        // Something else ended the loop: the application is quitting, and no loop can be
        // started again. The work is asked to stop and waited for with events still handled
        // (the refresh timer wakes the wait), so nothing it waits for is left undone.
        quitRequested_ = true;
        Cancel();
        while (!finished_.load())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();
    if (box_ != nullptr) {
        box_->finished_ = true;
        box_->hide();
        delete box_;
        box_ = nullptr;
    }
    if (quitAgain) QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    if (failure) std::rethrow_exception(failure);
}

void TLongWork::ShowProgress() {
    if (box_ != nullptr) return;
    box_ = new TProgressDialog(ApplicationTitle(), window_);
    connect(box_, &TProgressDialog::CancelPressed, this, &TLongWork::Cancel);
    if (cancelled_.load())
        box_->ShowStopping(QString::fromUtf8(kStoppingText));
    else
        Refresh();
    box_->show();
}

void TLongWork::Refresh() {
    if (box_ == nullptr || cancelled_.load()) return;
    const int done = done_.load();
    const int total = total_.load();
    box_->Show(describe_(done, total), done, total);
}

void TLongWork::Cancel() {
    cancelled_.store(true);
    if (box_ != nullptr) box_->ShowStopping(QString::fromUtf8(kStoppingText));
}

void TLongWork::BringProgressForward() {
    if (box_ == nullptr || !box_->isVisible()) return;
    box_->raise();
    box_->activateWindow();
}

} // namespace psdkvx
