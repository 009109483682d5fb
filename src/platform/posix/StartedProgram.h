// The running program's file, found from the name it was started under, for a system with no
// call that tells it (Linux reads /proc/self/exe, macOS has _NSGetExecutablePath): the name is
// looked up as the shell that started the program looked it up, in the working folder and PATH
// of the start.
//
// That answer is only as good as the name: a program started under a made-up name (exec -a),
// or moved or deleted since, is found elsewhere or not at all. The optimizer is looked for in
// the folder found; with no folder found it is not started.
#pragma once

#include <string>

namespace psdkvx {

// Keeps the program's own file as found from argv[0] now; ProgramArguments calls it first.
void KeepStartedProgram(const char* name);
// The file kept; empty when it was not found or nothing was kept.
const std::string& StartedProgram();

// The rule: a name with a "/" is taken from the working folder (unless absolute); a bare name
// is the first executable file of that name in a folder of searchPath (":" between folders,
// an empty one being the working folder). Links are followed to the real file; empty when
// none is found.
std::string FindStartedProgram(const std::string& name, const std::string& workingFolder,
                               const std::string& searchPath);

} // namespace psdkvx
