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

// Whether a file (not a folder) of that name exists.
bool FileExists(const std::string& path);
// The folder part of a path (up to its last separator, exclusive) and the file name part.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

} // namespace psdkvx
