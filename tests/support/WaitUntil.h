// Waiting in a test for what another program or thread does: the test polls for the thing it
// expects, never sleeps a fixed time, so a slow or loaded machine (Wine starting a program,
// every core busy) only makes it slower. The bound turns a fault that would hang the test into
// a failure; no working program comes near it.
#pragma once

#include <chrono>
#include <thread>

namespace psdkvx::test {

inline constexpr std::chrono::seconds kPatience{60};
// The same for Qt Test's waits, which take milliseconds (and by default give up after 5 seconds).
inline constexpr int kPatienceMs = static_cast<int>(std::chrono::milliseconds(kPatience).count());

// True once `done()` holds, false when it did not within kPatience.
template <typename TCondition>
bool WaitUntil(TCondition&& done, std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

} // namespace psdkvx::test
