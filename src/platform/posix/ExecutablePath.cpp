// Where the running program's file is, on a system that has no call to tell it: as found from
// the name it was started under (StartedProgram.h says how, and where that falls short).
#include "platform/Process.h"

#include "StartedProgram.h"

namespace psdkvx {

std::string ExecutablePath() {
    return StartedProgram();
}

} // namespace psdkvx
