// Work that may take long (reading a big document, writing its PNG files), run on a worker
// thread while the window stays painted. The window takes no input meanwhile, so no click is
// replayed once the work ends. When the work runs longer than kProgressDelay a modal progress
// box shows how far it got, with a Cancel button, and the mouse pointer shows that the program
// is busy. Cancel only asks: the work looks at CancelRequested() and ends as it sees fit.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace psdkvx {

class TProgressDialog;

// Short work ends before anyone would wonder; longer work shows its progress.
inline constexpr std::chrono::milliseconds kProgressDelay{500};

class TLongWork : public QObject {
    Q_OBJECT
  public:
    // describe gives the progress box's text for `done` steps of `total`.
    using TDescribe = std::function<QString(int done, int total)>;

    TLongWork(QWidget* window, TDescribe describe);
    ~TLongWork() override;

    // Runs work on a worker thread and returns when it has ended, passing on what it threw.
    // Must be called on the window's thread.
    void Run(const std::function<void()>& work);

    // From the worker: how far the work got. Safe from any thread.
    void SetTotal(int total) { total_.store(total); }
    void Advance(int steps = 1) { done_.fetch_add(steps); }
    void SetDone(int done) { done_.store(done); }

    // True once the user pressed Cancel (or closed the progress box). Safe from any thread.
    bool CancelRequested() const { return cancelled_.load(); }

    // The progress box while it is shown, for tests.
    TProgressDialog* ProgressBox() const { return box_; }

  private:
    void ShowProgress();
    void Refresh();
    void Cancel();

    QWidget* window_;
    TDescribe describe_;
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
    TProgressDialog* box_ = nullptr;
};

} // namespace psdkvx
