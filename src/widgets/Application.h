// The application object's services: its title, the default error handler and an
// application class that hands every escaping error to that handler.
#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <functional>
#include <string>

namespace psdkvx {

// The executable's file name up to its first full stop, its first character kept as it is
// and every one after it in lower case ("psdkvx" gives "psdkvx", "PSDKVX.bin" "Psdkvx").
QString TitleFromFileName(const QString& fileName);
// The title of the running program: message boxes carry it as their caption.
QString ApplicationTitle();

// The error's text as the user sees it: a full stop is added when it does not end in one.
QString ErrorMessageText(const std::string& what);

// Where the default error handler's messages go: (caption, text). The real one shows a
// message box with the error icon; tests put a recorder in its place.
using TErrorSink = std::function<void(const QString& caption, const QString& text)>;
// Installs sink (an empty one restores the message box) and returns the one before.
TErrorSink SetErrorSink(TErrorSink sink);

// The application's default error handler: shows the error and returns to the caller,
// which goes back to the event loop.
void HandleException(const std::exception& error);

// An application whose event dispatch catches every error an event handler lets through
// and shows it through HandleException instead of ending the program. Its boxes and dialogs
// are drawn in the system's user-interface face as the system draws it (DrawableFace).
class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace psdkvx
