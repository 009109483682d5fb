#include "widgets/Dialogs.h"

#include "platform/qt/PathText.h"
#include "platform/qt/TextDecoding.h"
#include "widgets/Application.h"
#include "widgets/BoxFrame.h"
#include "widgets/MessageDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace psdkvx {

QString MessageTextForDisplay(const std::string& text) {
    const std::size_t lineEnd = text.find("\r\n");
    if (lineEnd == std::string::npos)
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(lineEnd)) + u'\n' +
           DecodeAnsi(text.substr(lineEnd + 2)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

namespace {

// Qt's own file dialog (where the system offers none) opens at a size that cuts its columns,
// and sizes them by sample texts ("128.88 GB", "mp3Folder") that a file's size ("248.1 KiB")
// and type ("Photoshop image") outgrow. It opens at this size where the screen holds it, and
// sizes its columns to what they show once a folder is read.
constexpr QSize kFileDialogSize(960, 600);
// The name, size and type columns are the ones kept in sight: a long name may push the date
// out of the list, never the size or the type.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;

void ShowColumnsWhole(QFileDialog& dialog, const QWidget* parent) {
    auto* list = dialog.findChild<QTreeView*>();
    auto* files = list != nullptr ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
    if (files == nullptr) return; // the system's own dialog
    const QScreen* screen = parent != nullptr ? parent->screen() : dialog.screen();
    const QSize onScreen = screen != nullptr ? screen->availableGeometry().size() * 0.9 : kFileDialogSize;
    dialog.resize(kFileDialogSize.boundedTo(onScreen));
    const int designedName = list->columnWidth(kNameColumn);
    QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list, designedName] {
        // The last column takes whatever room is left.
        const QHeaderView* header = list->header();
        const int sized = header->count() - (header->stretchLastSection() ? 1 : 0);
        for (int column = 0; column < sized; ++column)
            list->resizeColumnToContents(column);
        const int nameRoom =
            list->viewport()->width() - list->columnWidth(kSizeColumn) - list->columnWidth(kTypeColumn);
        list->setColumnWidth(kNameColumn, std::clamp(list->columnWidth(kNameColumn), designedName,
                                                     std::max(designedName, nameRoom)));
    });
}

} // namespace

std::optional<std::string> TQtDialogs::ChooseFile() {
    // No title and no start folder of our own: the system's defaults apply. Qt's dialog has
    // no read-only check box to hide.
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("*.psd (*.psd)"));
    dialog.setDefaultSuffix(QStringLiteral("psd"));
    dialog.setSizeGripEnabled(true);
    ShowColumnsWhole(dialog, parent_);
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
