// The progress box of long work: what is being done, a bar, and Cancel. While the work
// runs, closing the box or pressing Escape counts as Cancel; after it the box says that the
// work is stopping. Once the work has ended the box closes as any other.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace psdkvx {

inline constexpr const char* kStoppingText = "Stopping...";

class TProgressDialog : public QDialog {
    Q_OBJECT
  public:
    TProgressDialog(const QString& caption, QWidget* parent);

    void Show(const QString& text, int done, int total);
    // After Cancel: the button is spent and the text says so.
    void ShowStopping(const QString& text);

    QLabel* Text() const { return text_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* CancelButton() const { return cancel_; }

  signals:
    void CancelPressed();

  protected:
    void reject() override; // Escape and the window's close button
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool finished_ = false;

    friend class TLongWork;
};

} // namespace psdkvx
