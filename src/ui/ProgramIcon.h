// The program's icon for its windows (title bar, task switcher).
#pragma once

#include <QIcon>

namespace psdkvx {

// The icon in every size drawn for the program (16 to 256 pixels), built into the program.
QIcon ProgramIcon();

} // namespace psdkvx
