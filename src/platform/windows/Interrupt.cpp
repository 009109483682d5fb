// Ctrl+C, Ctrl+Break and the console being closed, caught on Windows.
#include "platform/Interrupt.h"

#include <windows.h>

#include <atomic>

namespace psdkvx {

namespace {

constexpr int kSignalInterrupt = 2;  // what Ctrl+C is on POSIX systems, for the exit status
constexpr int kSignalTerminate = 15; // and a request to terminate

std::atomic<int> caught{0};

BOOL WINAPI OnControl(DWORD event) {
    // A second interrupt is the system's own: the program ends at once.
    if (caught.load() != 0) return FALSE;
    caught.store(event == CTRL_C_EVENT ? kSignalInterrupt : kSignalTerminate);
    return TRUE;
}

} // namespace

void CatchInterrupts() {
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

bool Interrupted() {
    return caught.load() != 0;
}

int InterruptExitStatus() {
    const int signal = caught.load();
    return 128 + (signal != 0 ? signal : kSignalInterrupt);
}

} // namespace psdkvx
