// psdkvx-screenshot: builds the main window at its restored size, loads a PSD through the
// window's own "Load PSD" command, selects a row as a click would, and writes a picture of
// the whole window. Runs without a display (QT_QPA_PLATFORM=offscreen is the default here).
#include "support/ScriptedDialogs.h"
#include "ui/MainUnit.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"

#include <QCheckBox>
#include <QImage>
#include <QPixmap>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: psdkvx-screenshot PSD ROW OUT.png [--only-layer-info]\n"
                         "  ROW is the grid row to select (1 is the first layer).\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4 || argc > 5) return Usage();
    const bool onlyLayerInfo = argc == 5 && std::strcmp(argv[4], "--only-layer-info") == 0;
    if (argc == 5 && !onlyLayerInfo) return Usage();
    char* end = nullptr;
    const long row = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || row < 1 || row > psdkvx::kMaxLayers) return Usage();

    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    psdkvx::TApplication application(argc, argv);
    std::setlocale(LC_ALL, "");

    bool failed = false;
    psdkvx::SetErrorSink([&failed](const QString& caption, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        failed = true;
    });

    auto dialogs = std::make_unique<psdkvx::TScriptedDialogs>();
    psdkvx::TScriptedDialogs& script = *dialogs;
    script.Files.emplace_back(argv[1]);
    psdkvx::TForm1 form(std::move(dialogs));
    // The designed restored size, whatever screen the platform pretends to have.
    form.resize(psdkvx::kRestoredClientWidth, psdkvx::kRestoredClientHeight);
    form.show();
    form.LayerInfoCheckBox->setChecked(onlyLayerInfo);
    form.BitBtn2Click();
    for (const std::string& message : script.Messages)
        std::fprintf(stderr, "message: %s\n",
                     psdkvx::MessageTextForDisplay(message).toLocal8Bit().constData());

    if (row >= form.StringGrid1->RowCount()) {
        std::fprintf(stderr, "psdkvx-screenshot: the grid has no row %ld\n", row);
        failed = true;
    } else {
        form.StringGrid1->SelectRowByUser(1, static_cast<int>(row));
    }

    // Let the grid lay out its rows and scroll bars as the event loop would before a paint.
    QApplication::processEvents();
    const QImage picture = form.grab().toImage();
    if (!picture.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "psdkvx-screenshot: cannot write %s\n", argv[3]);
        return 1;
    }
    return failed ? 1 : 0;
}
