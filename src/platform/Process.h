// Starting outside programs and finding our own executable.
#pragma once

#include <string>
#include <vector>

namespace psdkvx {

// Full path of the running executable; empty when the system cannot tell.
std::string ExecutablePath();
// Folder of the running executable, without a trailing separator; empty when unknown.
std::string ExecutableFolder();

// Starts program with the given arguments, each passed as one argument: no shell, no
// command string. Returns at once without waiting; false when it could not be started
// (a missing program is not an error for the caller). A bare name, without a folder, is
// never started: it is neither looked up in PATH nor taken from the working folder.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace psdkvx
