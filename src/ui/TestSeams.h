// What the window's tests change in the window to watch and steer its commands. The program
// itself leaves every member at its default, which is the real behaviour.
#pragma once

#include "commands/SaveCommand.h"
#include "psd/ReadProgress.h"

namespace psdkvx {

struct TTestSeams {
    // How "Save KVX" writes: threads, the optimizer's folder and how it is started, and who
    // else is told of each PNG written.
    TSaveOptions SaveSettings;
    // Who else is told how far a load got.
    TReadProgress LoadProgress;
};

} // namespace psdkvx
