// Work that may take long (reading a big document, writing its PNG files), run on a worker
// thread while the window stays painted. The window takes no input meanwhile, so no click or
// dropped file is replayed once the work ends. When the work runs longer than kProgressDelay a
// progress box shows how far it got, with a Cancel button, and the mouse pointer shows
// that the program is busy. Cancel only asks: the work looks at CancelRequested() and ends as
// it sees fit. Escape asks the same, in the progress box or in the window before the box shows;
// should the window become the active one again (a click on it), the progress box takes the
// keyboard back, so that Escape still reaches it. Closing the window asks the same, and the
// caller closes the window once the work has ended (CloseRequested). The progress box is
// gone by the time Run returns, so whatever the caller shows next is not hidden behind it.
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

    // A child of window while it lives, so that whoever holds the window can find it.
    TLongWork(QWidget* window, TDescribe describe);
    ~TLongWork() override;

    // Runs work on a worker thread and returns when it has ended, passing on what it threw.
    // Must be called on the window's thread. Should the application be asked to quit, or the
    // event loop end before the work does, the work is asked to stop as Cancel would and waited
    // for; a request to quit is then made again, for the event loop to act on.
    void Run(const std::function<void()>& work);

    // From the worker: how far the work got. Safe from any thread.
    void SetTotal(int total) { total_.store(total); }
    void Advance(int steps = 1) { done_.fetch_add(steps); }
    void SetDone(int done) { done_.store(done); }

    // True once the user pressed Cancel or Escape or closed the progress box, or the
    // application is quitting. Safe from any thread.
    bool CancelRequested() const { return cancelled_.load(); }
    // True once the window was asked to close while the work ran: the work was asked to stop,
    // and the window stays open until its caller, done with the command, closes it.
    bool CloseRequested() const { return closeRequested_; }
    // True once the application was asked to quit, or its event loop ended, while the work ran:
    // nobody is left to answer a message.
    bool QuitRequested() const { return quitRequested_; }

  private:
    void ShowProgress();
    void Refresh();
    void Cancel();
    // The window activated or clicked while the work runs: the progress box, if shown, takes
    // the keyboard again.
    void BringProgressForward();

    QWidget* window_;
    TDescribe describe_;
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    bool closeRequested_ = false;
    bool quitRequested_ = false;
    TProgressDialog* box_ = nullptr;
};

} // namespace psdkvx
