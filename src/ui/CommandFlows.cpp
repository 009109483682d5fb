// What the two buttons do: the load and save commands with the window's dialogs, messages,
// progress box and button states around them.
#include "commands/DocumentName.h"
#include "commands/ErrorText.h"
#include "commands/LoadCommand.h"
#include "commands/NameRules.h"
#include "commands/ProjectFile.h"
#include "commands/SaveCommand.h"
#include "platform/Paths.h"
#include "platform/qt/PathText.h"
#include "ui/MainUnit.h"
#include "widgets/Application.h"
#include "widgets/LongWork.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include <stdexcept>

namespace psdkvx {

namespace {

void ShowError(const std::exception_ptr& error) {
    HandleException(std::runtime_error(ErrorText(error, TShownBy::Window)));
}

// Gives the keyboard focus back, once a command has ended, to the control that started it, or to
// the grid when that control can no longer be used (or none did). Questions, messages and the
// progress box take the focus meanwhile, and a button made unavailable passes it on to the next
// control, where a key pressed next would act on something the user never chose.
class TFocusReturn {
  public:
    TFocusReturn(QWidget* origin, QWidget* fallback) : origin_(origin), fallback_(fallback) {}
    ~TFocusReturn() {
        QWidget* target = origin_ != nullptr && origin_->isEnabled() ? origin_.data() : fallback_.data();
        if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
    }
    TFocusReturn(const TFocusReturn&) = delete;
    TFocusReturn& operator=(const TFocusReturn&) = delete;

  private:
    QPointer<QWidget> origin_;
    QPointer<QWidget> fallback_;
};

// Marks a command as running for as long as it lives, so that a file dropped meanwhile is
// refused. A window asked to close while the command ran (its long work stopped) is closed
// once the command has ended, its messages answered.
class TCommandRunning {
  public:
    TCommandRunning(QWidget* window, bool& running, bool& closeWhenDone)
        : window_(window), running_(running), closeWhenDone_(closeWhenDone) {
        running_ = true;
    }
    ~TCommandRunning() {
        running_ = false;
        if (!closeWhenDone_) return;
        closeWhenDone_ = false;
        QMetaObject::invokeMethod(
            window_,
            [window = window_] {
                if (window != nullptr) window->close();
            },
            Qt::QueuedConnection);
    }
    TCommandRunning(const TCommandRunning&) = delete;
    TCommandRunning& operator=(const TCommandRunning&) = delete;

  private:
    QPointer<QWidget> window_;
    bool& running_;
    bool& closeWhenDone_;
};

} // namespace

void TForm1::BitBtn2Click() {
    if (commandRunning_ || !Commands.LoadAvailable) return;
    const TCommandRunning running(this, commandRunning_, closeWhenDone_);
    const TFocusReturn focus(BitBtn2, StringGrid1);
    const std::optional<std::string> chosen = OpenDialog1->ChooseFile();
    if (!chosen) return;
    LoadChosenFile(*chosen);
}

void TForm1::LoadFile(const std::string& path) {
    if (commandRunning_ || !Commands.LoadAvailable) return;
    const TCommandRunning running(this, commandRunning_, closeWhenDone_);
    const TFocusReturn focus(nullptr, StringGrid1);
    LoadChosenFile(path);
}

void TForm1::LoadChosenFile(const std::string& path) {
    if (!IsDocumentName(path)) {
        // A file manager offers the program for a PSD named anything: the file is refused as
        // the exporter refuses it, and with nothing loaded there is nothing to save.
        Commands.LoadAvailable = false;
        Commands.SaveAvailable = false;
        ShowCells();
        ShowCommandState();
        ShowError(std::make_exception_ptr(ENotADocumentName(path)));
        return;
    }

    // Loading is possible once per run; saving is possible unless the load forbids it.
    const TCommandState before = Commands;
    Commands.LoadAvailable = false;
    Commands.SaveAvailable = true;
    // While the file is read "Load PSD" shows that it is used; "Save KVX" keeps its look until
    // the load has ended and says whether there is something to save.
    ShowCommandState({.LoadAvailable = false, .SaveAvailable = before.SaveAvailable});

    const QString file = QStringFromPath(ExtractFileName(path));
    TLongWork work(this, [file](int done, int total) {
        if (total == 0) return QStringLiteral("Reading %1...").arg(file);
        return QStringLiteral("Reading %1: %2 of %3 layers decoded").arg(file).arg(done).arg(total);
    });
    TLoadOptions options{.OnlyLayerInfo = LayerInfoCheckBox->isChecked()};
    options.Progress.LayersDecoded = [this, &work](std::size_t done, std::size_t total) {
        work.SetTotal(static_cast<int>(total));
        work.SetDone(static_cast<int>(done));
        if (Seams.LoadProgress.LayersDecoded) Seams.LoadProgress.LayersDecoded(done, total);
    };
    options.Progress.StopRequested = [&work] { return work.CancelRequested(); };
    // The reading touches neither the document nor the grid until it is complete, so both
    // are painted as they are meanwhile.
    TLoadResult loaded;
    work.Run([&] { loaded = LoadDocument(Document, path, options); });
    closeWhenDone_ = work.CloseRequested();

    switch (loaded.Outcome) {
    case TLoadOutcome::Stopped:
        // As a cancelled file dialog: nothing changed.
        Commands = before;
        ShowCommandState();
        return;
    case TLoadOutcome::CannotOpen:
        // Raised before anything reached the table: there is nothing half-read to export, and
        // the buttons stay as the start of the load set them.
        ShowCells();
        ShowCommandState();
        ShowError(loaded.Error);
        return;
    case TLoadOutcome::Failed:
    case TLoadOutcome::Damaged:
        // A partly read document is never exported; a file that ends inside its header is shown
        // as the damaged file it is.
        Commands.SaveAvailable = false;
        ShowCells();
        ShowCommandState();
        ShowError(loaded.Error);
        return;
    case TLoadOutcome::Refused:
        // A refused file shows nothing: no layers, and saving stays available.
        break;
    case TLoadOutcome::Loaded:
        break;
    }

    FillLayerRows(Cells, Document);
    if (!loaded.RepeatedLayers.empty()) {
        // The rows and buttons as they stand are seen behind the message.
        ShowCells();
        ShowCommandState();
        OpenDialog1->ShowMessage(DuplicateNamesMessage(DuplicateNames(Document, loaded.RepeatedLayers)));
        Commands.SaveAvailable = false;
    }
    ShowCells();
    ShowCommandState();
}

void TForm1::BitBtn1Click() {
    if (commandRunning_ || !Commands.SaveAvailable) return;
    const TCommandRunning running(this, commandRunning_, closeWhenDone_);
    const TFocusReturn focus(BitBtn1, StringGrid1);
    Commands.SaveAvailable = false;
    // Unavailable for as long as the save runs, the question and the writing included.
    ShowCommandState();
    if (ProjectFileExists(Document)) {
        if (!OpenDialog1->Confirm(kConfirmCaption, kConfirmOverwriteText)) {
            Commands.SaveAvailable = true;
            ShowCommandState();
            return;
        }
    }

    const QString file = QStringFromPath(ExtractFileName(Document.FileName));
    TLongWork work(this, [file](int done, int total) {
        return QStringLiteral("Saving %1: %2 of %3 PNG files written").arg(file).arg(done).arg(total);
    });
    const TExportPlan plan = PlanExport(Document);
    work.SetTotal(static_cast<int>(plan.Pngs.size()));
    TSaveOptions options = Seams.SaveSettings;
    options.Optimize = CheckBox1->isChecked();
    options.PngWritten = [this, &work](const TPngWritten& png) {
        work.Advance();
        if (Seams.SaveSettings.PngWritten) Seams.SaveSettings.PngWritten(png);
    };
    options.StopRequested = [&work] { return work.CancelRequested(); };
    // The grid and the preview go on showing the document while its files are written: the
    // save only reads it.
    TSaveResult saved;
    work.Run([&] { saved = SaveDocument(Document, plan, options); });
    closeWhenDone_ = work.CloseRequested();

    // "Save KVX" is available again however the save ended.
    Commands.SaveAvailable = true;
    ShowCommandState();
    if (saved.Outcome == TSaveOutcome::Failed) ShowError(saved.Error);
    // A stopped save says what it left, so that the folder is not taken for a finished export
    // (unless the program is quitting: then nobody is left to read it).
    if (saved.Outcome == TSaveOutcome::Stopped && !work.QuitRequested())
        OpenDialog1->ShowMessage("Saving stopped: " + WhatWasWritten(saved) + ".");
}

} // namespace psdkvx
