// The script thread's wait for the render thread: it never blocks the game for longer
// than the render thread could plausibly need.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace capture {

// The longest wait while the render thread is at work.
inline constexpr auto kRenderThreadPatience = std::chrono::seconds(1);
// How long a wait goes on without a sign of the render thread: several frames even at
// low frame rates, yet short enough that the game does not visibly freeze.
inline constexpr auto kRenderThreadQuiet = std::chrono::milliseconds(100);

// Spins first, since the render thread usually finishes within microseconds, then
// yields so that a long wait does not starve the render thread of a core. False when
// `done` did not hold within the patience, or when `working` (called now and then,
// true when the render thread has shown signs of work since its last call) stayed false
// for the quiet time.
template <typename Done, typename Working>
bool WaitForRenderThread(Done done, Working working) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + kRenderThreadPatience;
    auto quietUntil = start + kRenderThreadQuiet;
    for (uint32_t spins = 0; !done(); ++spins) {
        if (spins > 4096) {
            const auto now = Clock::now();
            if (now > deadline) return false;
            if (working()) {
                quietUntil = now + kRenderThreadQuiet;
            } else if (now > quietUntil) {
                return false;
            }
            std::this_thread::yield();
        }
    }
    return true;
}

// The same wait for something the render thread is known to be doing: only the patience
// ends it.
template <typename Done>
bool WaitForRenderThread(Done done) {
    return WaitForRenderThread(done, [] { return true; });
}

}  // namespace capture
