// What a program of ours does first, whatever system it runs on.
#pragma once

#include <string>
#include <vector>

namespace psdkvx {

// The program's arguments after its name, as UTF-8 text. On Windows they are read from the
// wide command line: the ANSI argv would lose every character the code page lacks.
// Every program calls it at its start, so it also takes what the platform needs from the
// start: it gives the toolkit's thread count the processors the process may run on, and where
// the system has no call for it, keeps the program's own file as found from its name
// (ExecutablePath).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// For a window program's answers on its standard streams (--help, a mistaken command line):
// where the system starts such a program without them (Windows, from a command prompt), they
// are joined to the console it was started from, if any. Streams it was given stay as they are.
void ReachStartingConsole();

// Takes the user's locale (letter case in name comparisons) and prepares the heap for a batch
// export, whose many large buffers are freed and taken again file after file.
void PrepareBatchProgram();

} // namespace psdkvx
