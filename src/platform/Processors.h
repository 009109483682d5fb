// How many processors this process may run on.
#pragma once

namespace psdkvx {

// The processors of the process's affinity mask where the system keeps one (so taskset, a
// container's CPU set or a job's processor limit count), otherwise every processor the system
// has; at least 1. ProgramArguments gives it to the toolkit's ThreadCount.
unsigned ProcessorCount();

} // namespace psdkvx
