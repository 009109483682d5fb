// psdkvx: the desktop program. `psdkvx [FILE.psd]`: with a file, the window loads it at start as
// if it had been chosen with "Load PSD" (so that a file manager's "Open with" works).
#include "platform/Console.h"
#include "platform/ProgramStart.h"
#include "platform/qt/PathText.h"
#include "ui/MainUnit.h"
#include "ui/ProgramIcon.h"
#include "version/Version.h"
#include "widgets/Application.h"

#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: psdkvx [FILE.psd]\n"
                               "       psdkvx --version | --help\n";

struct TCommandLine {
    bool Version = false;
    bool Help = false;
    std::optional<std::string> File;
    std::string Error; // what is wrong with the command line, if anything
};

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "--version") {
            line.Version = true;
        } else if (options && argument == "--help") {
            line.Help = true;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            line.Error = "unknown option " + argument;
            return line;
        } else if (line.File) {
            line.Error = "one file at most: " + *line.File + " and " + argument + " were given";
            return line;
        } else {
            line.File = argument;
        }
    }
    return line;
}

// Answers on a standard stream: a window program started from a console answers there.
void Answer(psdkvx::TStandardStream stream, const std::string& text) {
    psdkvx::ReachStartingConsole();
    psdkvx::WriteText(stream, text);
}

} // namespace

int main(int argc, char* argv[]) {
    using psdkvx::TStandardStream;
    // The command line is read before Qt starts, so that --version, --help and a mistake are
    // answered without a display. Qt is given no arguments of its own. On Windows the arguments
    // come from the wide command line, so that a path outside the code page arrives whole.
    const TCommandLine line = ParseCommandLine(psdkvx::ProgramArguments(argc, argv));
    if (!line.Error.empty()) {
        Answer(TStandardStream::Error, "psdkvx: " + line.Error + "\n" + kUsage);
        return 2;
    }
    if (line.Help) {
        Answer(TStandardStream::Output, kUsage);
        return 0;
    }
    if (line.Version) {
        Answer(TStandardStream::Output, std::string("psdkvx ") + psdkvx::kVersion + "\n");
        return 0;
    }

    int qtArgc = 1;
    psdkvx::TApplication application(qtArgc, argv);
    psdkvx::TApplication::setWindowIcon(psdkvx::ProgramIcon());
    psdkvx::TApplication::setDesktopFileName(QStringLiteral("org.example.psdkvx"));
    // Name comparison and the display of name bytes follow the user's locale.
    std::setlocale(LC_ALL, "");
    psdkvx::TForm1 form;
    form.showMaximized();
    if (line.File) {
        // The full path, as the file dialog would give it: messages name the file by it.
        const std::string path =
            psdkvx::PathFromQString(QFileInfo(psdkvx::QStringFromPath(*line.File)).absoluteFilePath());
        QTimer::singleShot(0, &form, [&form, path] { form.LoadFile(path); });
    }
    return application.exec();
}
