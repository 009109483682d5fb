// Starting outside programs and finding our own executable.
#pragma once

#include <string>
#include <vector>

namespace psdkvx {

// Full path of the running executable.
std::string ExecutablePath();
// Folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

// Starts program with the given arguments, each passed as one argument: no shell, no
// command string. Returns at once without waiting; false when it could not be started
// (a missing program is not an error for the caller).
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace psdkvx
