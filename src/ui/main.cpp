// psdkvx: the desktop program. `psdkvx [FILE.psd]`: with a file, the window loads it at start as
// if it had been chosen with "Load PSD" (so that a file manager's "Open with" works).
#include "platform/qt/Application.h"
#include "ui/MainUnit.h"
#include "ui/ProgramIcon.h"
#include "version/Version.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage = "usage: psdkvx [FILE.psd]\n"
                               "       psdkvx --version | --help\n";

struct TCommandLine {
    bool Version = false;
    bool Help = false;
    std::optional<std::string> File;
    std::string Error; // what is wrong with the command line, if anything
};

TCommandLine ParseCommandLine(int argc, char* argv[]) {
    TCommandLine line;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "--version") {
            line.Version = true;
        } else if (options && argument == "--help") {
            line.Help = true;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            line.Error = "unknown option " + std::string(argument);
            return line;
        } else if (line.File) {
            line.Error = "one file at most: " + *line.File + " and " + std::string(argument) + " were given";
            return line;
        } else {
            line.File = std::string(argument);
        }
    }
    return line;
}

} // namespace

int main(int argc, char* argv[]) {
    // The command line is read before Qt starts, so that --version, --help and a mistake are
    // answered without a display. Qt is given no arguments of its own.
    const TCommandLine line = ParseCommandLine(argc, argv);
    if (!line.Error.empty()) {
        std::fprintf(stderr, "psdkvx: %s\n%s", line.Error.c_str(), kUsage);
        return 2;
    }
    if (line.Help) {
        std::printf("%s", kUsage);
        return 0;
    }
    if (line.Version) {
        std::printf("psdkvx %s\n", psdkvx::kVersion);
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
            QFile::encodeName(QFileInfo(QFile::decodeName(line.File->c_str())).absoluteFilePath())
                .toStdString();
        QTimer::singleShot(0, &form, [&form, path] { form.LoadFile(path); });
    }
    return application.exec();
}
