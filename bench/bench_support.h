// What every frame-path benchmark shares: a timed iteration is a batch of frames, one per
// capture, timed by hand so that the untimed half of the hand-off (the other thread's
// role, played on the same thread) stays out of the figure; and allocations are counted
// per role, per frame.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "support/counting_allocator.h"

namespace bench {

// Frames per timed iteration: enough that reading the clock twice costs under 1% of a
// frame's render step.
inline constexpr int kFramesPerIteration = 16;

// Seconds that `work` took.
template <typename Work>
double Seconds(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Adds what this thread allocated and freed while `work` ran to `counts`.
template <typename Work>
void Counted(test_support::AllocationCounts& counts, Work&& work) {
    const test_support::AllocationCounts before = test_support::ThisThreadAllocations();
    work();
    const test_support::AllocationCounts used = test_support::ThisThreadAllocations() - before;
    counts.allocations += used.allocations;
    counts.frees += used.frees;
}

// Allocations and frees of the script role and the render role, and the time measured,
// over `frames` frames.
struct RoleCounts {
    test_support::AllocationCounts script;
    test_support::AllocationCounts render;
    double seconds = 0;

    // One timed iteration.
    void Timed(benchmark::State& state, double iterationSeconds) {
        state.SetIterationTime(iterationSeconds);
        seconds += iterationSeconds;
    }

    void Report(benchmark::State& state, uint64_t frames) const {
        const double perFrame = frames != 0 ? 1.0 / static_cast<double>(frames) : 0.0;
        state.counters["frames_per_iter"] = kFramesPerIteration;
        state.counters["frame_ns"] = seconds * 1e9 * perFrame;
        state.counters["script_allocs"] = static_cast<double>(script.allocations) * perFrame;
        state.counters["script_frees"] = static_cast<double>(script.frees) * perFrame;
        state.counters["render_allocs"] = static_cast<double>(render.allocations) * perFrame;
        state.counters["render_frees"] = static_cast<double>(render.frees) * perFrame;
    }
};

}  // namespace bench
