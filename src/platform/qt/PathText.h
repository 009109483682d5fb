// Where the window meets a path: Qt holds paths as QString, the rest of the program as the
// std::string the platform's file services take (on Windows UTF-8, turned into the wide form
// at the system call; on POSIX systems the bytes the system stores). Every path that comes from
// Qt (the file dialog, a drop, the command line made absolute) or goes to Qt for the screen
// passes through this one pair.
#pragma once

#include <QString>

#include <string>

namespace psdkvx {

// A path from Qt in the program's form, with the system's own separators.
std::string PathFromQString(const QString& path);

// A path (or a file name) of the program's as Qt text.
QString QStringFromPath(const std::string& path);

} // namespace psdkvx
