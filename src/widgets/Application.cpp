#include "widgets/Application.h"

#include "platform/Process.h"
#include "platform/qt/PathText.h"
#include "platform/qt/SystemFont.h"
#include "platform/qt/TextDecoding.h"
#include "widgets/BoxFrame.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QMessageBox>

namespace psdkvx {

QString TitleFromFileName(const QString& fileName) {
    const qsizetype dot = fileName.indexOf(u'.');
    const QString stem = dot < 0 ? fileName : fileName.left(dot);
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower(); // the first character stays as it is
}

QString ApplicationTitle() {
    QString path;
    if (QCoreApplication::instance() != nullptr) path = QCoreApplication::applicationFilePath();
    if (path.isEmpty()) path = QStringFromPath(ExecutablePath());
    return TitleFromFileName(QFileInfo(path).fileName());
}

QString ErrorMessageText(const std::string& what) {
    // Error texts are the program's own, with paths in them: UTF-8 on every system.
    QString text = DecodeUtf8(what);
    if (!text.endsWith(u'.')) text += u'.';
    return text;
}

namespace {

void ShowErrorBox(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    GiveCloseButtonOnly(&box);
    box.exec();
}

TErrorSink& CurrentSink() {
    static TErrorSink sink = ShowErrorBox;
    return sink;
}

} // namespace

TErrorSink SetErrorSink(TErrorSink sink) {
    TErrorSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : TErrorSink(ShowErrorBox);
    return previous;
}

void HandleException(const std::exception& error) {
    CurrentSink()(ApplicationTitle(), ErrorMessageText(error.what()));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Where the system's user-interface face is only a name for another (Windows' "MS Shell
    // Dlg"), the boxes and dialogs are drawn in the face the system draws it in, not in the one
    // Qt's matcher would find nearest.
    QFont general = font();
    const QString face = DrawableFace(general.family(), QFontInfo(general).pixelSize());
    if (face != general.family()) {
        general.setFamily(face);
        setFont(general);
    }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleException(error);
    }
    return false;
}

} // namespace psdkvx
