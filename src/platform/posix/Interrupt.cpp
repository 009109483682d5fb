#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

namespace psdkvx {

namespace {

std::atomic<int> caught{0};

extern "C" void OnInterrupt(int signal) {
    caught.store(signal);
}

} // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for file changes returns at once. SA_RESETHAND: a second interrupt
    // is the system's own, which ends the program.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() {
    return caught.load() != 0;
}

int InterruptExitStatus() {
    const int signal = caught.load();
    return 128 + (signal != 0 ? signal : SIGINT);
}

} // namespace psdkvx
