#include "platform/ProgramStart.h"

#include "HeapTuning.h"
#include "StartedProgram.h"
#include "platform/Processors.h"
#include "toolkit/WorkerPool.h"

#include <clocale>

namespace psdkvx {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    if (argc > 0) KeepStartedProgram(argv[0]);
    SetProcessorCounter(ProcessorCount);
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
