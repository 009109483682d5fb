#include "widgets/Dialogs.h"

#include "platform/qt/PathText.h"
#include "platform/qt/TextDecoding.h"
#include "widgets/Application.h"
#include "widgets/BoxFrame.h"
#include "widgets/MessageDialog.h"

#include <QFileDialog>
#include <QMessageBox>

namespace psdkvx {

QString MessageTextForDisplay(const std::string& text) {
    const std::size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string::npos)
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(lineEnd)) + u'\n' +
           DecodeAnsi(text.substr(lineEnd + 2)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::optional<std::string> TQtDialogs::ChooseFile() {
    // No title and no start folder of our own: the system's defaults apply. Qt's dialog has
    // no read-only check box to hide.
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("*.psd (*.psd)"));
    dialog.setDefaultSuffix(QStringLiteral("psd"));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return PathFromQString(dialog.selectedFiles().constFirst());
}

void TQtDialogs::ShowMessage(const std::string& text) {
    TMessageDialog box(ApplicationTitle(), MessageTextForDisplay(text), parent_);
    box.exec();
}

bool TQtDialogs::Confirm(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(caption.c_str()),
                    QString::fromUtf8(text.c_str()), QMessageBox::Yes | QMessageBox::No, parent_);
    GiveCloseButtonOnly(&box);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and closing the box without choosing both answer No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace psdkvx
