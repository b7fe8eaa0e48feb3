// Waiting for what another thread or process brings about: the verdict is whether it came, never
// how quickly.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Whether `done` comes to hold within `seconds`, asked every few milliseconds: the time only ends
// the wait.
inline bool eventually(const std::function<bool()>& done, double seconds)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(seconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testing_support
