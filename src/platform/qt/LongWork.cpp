/*
 * Runs a piece of work on a second thread while a local event loop keeps the calling thread
 * handling events. The worker touches only the atomic counters and the cancel flag; two timers on
 * the calling thread open the progress box and copy the counters into it. When the work ends or
 * throws, a queued quit ends the loop, the thread is joined, the box is closed, and a caught
 * exception is thrown again for the caller.
 */
#include "platform/qt/LongWork.h"

#include "platform/qt/Application.h"
#include "platform/qt/ProgressDialog.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <thread>

namespace psdkvx {

namespace {

// How often the progress box catches up with the work.
constexpr std::chrono::milliseconds kRefreshInterval{100};

// Swallows the user's input to one window while it lives: clicks and keys made while the
// work runs are dropped, not replayed once it ends. Other windows (the progress box, a
// question asked mid-work) take input as usual.
class TInputBlocker : public QObject {
  public:
    // A filter on the application sees events before their receivers do, so the window's child
    // widgets are covered as well.
    explicit TInputBlocker(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~TInputBlocker() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != window_) return false;
        // A close event starts out accepted; swallowing it without this would still let the window
        // close.
        if (event->type() == QEvent::Close) event->ignore();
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
            return true;
        default:
            return false;
        }
    }

    QWidget* window_;
};

// The busy pointer for as long as it lives.
class TBusyCursor {
  public:
    // Override cursors form a stack, so each set needs exactly one restore; a copy would restore
    // twice.
    TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

} // namespace

TLongWork::TLongWork(QWidget* window, TDescribe describe) : window_(window), describe_(std::move(describe)) {}

TLongWork::~TLongWork() {
    delete box_;
}

void TLongWork::Run(const std::function<void()>& work) {
    TInputBlocker blocker(window_);
    TBusyCursor busy;
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception that left the thread function would end the program.
            failure = std::current_exception();
        }
        // Queued, so the loop's own thread runs quit. If the work ends before exec starts, the
        // event waits for it, where a direct call would be lost.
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
    // Joined before failure is read and before loop, which the worker refers to, is destroyed.
    worker.join();
    if (box_ != nullptr) {
        box_->finished_ = true;
        box_->close();
    }
    if (failure) std::rethrow_exception(failure);
}

void TLongWork::ShowProgress() {
    if (box_ != nullptr) return;
    box_ = new TProgressDialog(ApplicationTitle(), window_);
    connect(box_, &TProgressDialog::CancelPressed, this, &TLongWork::Cancel);
    Refresh();
    box_->show();
}

void TLongWork::Refresh() {
    // After Cancel the counters may still move, but a refresh would overwrite the stopping text.
    if (box_ == nullptr || cancelled_.load()) return;
    const int done = done_.load();
    const int total = total_.load();
    box_->Show(describe_(done, total), done, total);
}

// Sets the flag and returns; Run keeps waiting until the work itself ends.
void TLongWork::Cancel() {
    cancelled_.store(true);
    if (box_ != nullptr) box_->ShowStopping(QString::fromUtf8(kStoppingText));
}

} // namespace psdkvx
