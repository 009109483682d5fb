// psdkvx: the desktop program.
#include "platform/qt/Application.h"
#include "ui/MainUnit.h"
#include "version/Version.h"

#include <clocale>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // The window takes no command line; "--version" alone is answered, before Qt starts, so
    // that it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("psdkvx %s\n", psdkvx::kVersion);
            return 0;
        }
    }
    psdkvx::TApplication application(argc, argv);
    // Name comparison and the display of name bytes follow the user's locale.
    std::setlocale(LC_ALL, "");
    psdkvx::TForm1 form;
    form.showMaximized();
    return application.exec();
}
