// The plain message box for texts of any length: no icon, one OK button, the application's
// title as caption, the keyboard on OK. The first line (the program's sentence) stands whole on
// one line, the box as wide as it needs; the lines after it (a list of layer names, each ending
// in a comma) are shown in a list that shows a few lines and scrolls the rest. The list breaks
// its lines only after a comma, so that no name is ever cut in two; a name wider than the list
// scrolls sideways. The box never grows past the screen's available area. The text can be
// selected and copied as it was given.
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

  protected:
    // The keyboard is on OK whenever the box comes up, whatever the window system focused.
    void showEvent(QShowEvent* event) override;

  private:
    // As wide as the sentence needs, and the list's longest line where the screen allows; the
    // list as tall as its lines, up to a few; its lines broken between names.
    void FitToText();

    QLabel* sentence_ = nullptr;
    QTextEdit* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString listText_; // the lines after the first, as given
};

} // namespace psdkvx
