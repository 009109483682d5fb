// Ctrl+C and requests to terminate, caught so that the program stops as a cancelled save does
// (the files being written are completed and put in place, nothing more starts, no temporary
// file stays) instead of dying in the middle of a file. A second interrupt ends the program at
// once, as if none were caught.
#pragma once

namespace psdkvx {

// Starts catching interrupts for the rest of the run.
void CatchInterrupts();
// Whether an interrupt was caught. Safe from any thread.
bool Interrupted();
// The exit status of a program that ends because of the interrupt caught: 130 for Ctrl+C, 143
// for a request to terminate, as shells report programs those signals end.
int InterruptExitStatus();

} // namespace psdkvx
