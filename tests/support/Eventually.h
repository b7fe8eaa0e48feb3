// Waiting for what another thread or process brings about: the verdict is whether it came, never
// how quickly.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace testing_support {

// Whether `done` comes to hold within `seconds`: the time only ends the wait, sized for software GL
// on a shared machine, where a first frame waits for its shaders to compile. Asked at once, then
// after pauses that grow from 2 ms to about a tenth of a second (a check that takes a screenshot
// is not run flat out) and then differ from one try to the next: a check of something that changes
// with a period (a clip's colours) taking as long as that period would otherwise see the same moment
// of it every time.
inline bool eventually(const std::function<bool()>& done, double seconds = 120)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int attempt = 0;; ++attempt) {
        if (done())
            return true;
        if (Clock::now() > limit)
            return false;
        const int pause = attempt < 6 ? 2 << attempt : 100 + 37 * (attempt % 7);  // milliseconds
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(pause, 136)));
    }
}

}  // namespace testing_support
