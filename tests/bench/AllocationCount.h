// Heap allocations in a benchmark's measured loop, reported per iteration (allocs_per_frame); any
// allocation fails the benchmark and is remembered, so that the program can exit with 1.
#pragma once

#include "platform/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstddef>

namespace benchsupport {

class AllocationCount {
public:
    AllocationCount() : before_(platform::allocationCount()) {}

    void report(benchmark::State& state) const
    {
        const size_t made = platform::allocationCount() - before_;
        state.counters["allocs_per_frame"] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
        if (made != 0) {
            frameAllocated_ = true;
            state.SkipWithError("a frame allocated");
        }
    }

    // Whether any report so far saw an allocation.
    static bool anyFrameAllocated() { return frameAllocated_; }

private:
    size_t before_;
    static inline bool frameAllocated_ = false;
};

}  // namespace benchsupport
