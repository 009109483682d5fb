#include "platform/ProgramStart.h"

#include "HeapTuning.h"

#include <clocale>

namespace psdkvx {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void ReachStartingConsole() {
    // A program started from a terminal has its standard streams there already.
}

void PrepareBatchProgram() {
    std::setlocale(LC_ALL, "");
    TuneHeapForBatches();
}

} // namespace psdkvx
