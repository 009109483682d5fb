// The frame the window system draws around the program's boxes (progress, questions, messages,
// errors): a title and a close button only. Unless told otherwise a window manager offers
// minimise and maximise on any window, and a minimised box would leave the window it stands
// for with nothing on the screen to answer.
#pragma once

#include <QWidget>

namespace psdkvx {

inline void GiveCloseButtonOnly(QWidget* box) {
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

} // namespace psdkvx
