// psdkvx: the desktop program.
#include "platform/qt/Application.h"
#include "ui/MainUnit.h"

#include <clocale>

int main(int argc, char* argv[]) {
    psdkvx::TApplication application(argc, argv);
    // Name comparison and the display of name bytes follow the user's locale.
    std::setlocale(LC_ALL, "");
    psdkvx::TForm1 form;
    form.showMaximized();
    return application.exec();
}
