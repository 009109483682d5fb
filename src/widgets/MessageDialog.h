// The plain message box for texts of any length: no icon, one OK button, the application's
// title as caption. The first line (the program's sentence) stands whole on one line, the box
// as wide as it needs; the lines after it (a list of layer names joined by commas, one long
// word) wrap, within a word where need be, in a list that shows a few lines and scrolls the
// rest. The box never grows past the screen's available area. The text can be selected and
// copied.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

namespace psdkvx {

class TMessageDialog : public QDialog {
    Q_OBJECT
  public:
    TMessageDialog(const QString& caption, const QString& text, QWidget* parent = nullptr);

    // The whole text, as given.
    QString Text() const;
    QLabel* SentenceView() const { return sentence_; }
    // The lines after the first; hidden when there are none.
    QTextEdit* ListView() const { return list_; }
    QPushButton* OkButton() const { return ok_; }

  private:
    // As wide as the sentence needs, and the list's longest line where the screen allows; the
    // list as tall as its wrapped text, up to a few lines.
    void FitToText();

    QLabel* sentence_ = nullptr;
    QTextEdit* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace psdkvx
