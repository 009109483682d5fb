// The window's dialogs and message boxes behind one small interface, so that the commands'
// questions can be answered by a person (TQtDialogs) or by a script.
#pragma once

#include <QString>

#include <optional>
#include <string>

class QWidget;

namespace psdkvx {

class TDialogs {
  public:
    virtual ~TDialogs() = default;
    // The file-open dialog for a PSD file: the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseFile() = 0;
    // A plain message box: no icon, one OK button, the application's title as caption.
    // Returns once the user has closed it.
    virtual void ShowMessage(const std::string& text) = 0;
    // A Yes/No question; true only for Yes.
    virtual bool Confirm(const std::string& caption, const std::string& text) = 0;
};

// A message's text for the screen: the program's own first line is UTF-8, what follows its
// first CR LF (layer names) is in the locale's code page; CR LF becomes a line break.
QString MessageTextForDisplay(const std::string& text);

class TQtDialogs : public TDialogs {
  public:
    explicit TQtDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> ChooseFile() override;
    void ShowMessage(const std::string& text) override;
    bool Confirm(const std::string& caption, const std::string& text) override;

  private:
    QWidget* parent_;
};

} // namespace psdkvx
