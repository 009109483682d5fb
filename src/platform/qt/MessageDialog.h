// The plain message box for texts of any length: no icon, one OK button, the application's
// title as caption. The text wraps, within a word when a word alone is wider than the box
// (a list of layer names joined by commas is one such word), and the box never grows past
// the screen's available area: a longer text scrolls. The text can be selected and copied.
#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class QTextEdit;

namespace psdkvx {

class TMessageDialog : public QDialog {
    Q_OBJECT
  public:
    TMessageDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QTextEdit* TextView() const { return text_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    // Wide enough for the text's longest line where the screen allows, as tall as the wrapped
    // text where the screen allows.
    void FitToText();

    QTextEdit* text_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace psdkvx
