// The script thread's wait for the render thread: it never blocks the game for longer
// than the render thread could plausibly need.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace capture {

inline constexpr auto kRenderThreadPatience = std::chrono::seconds(1);

// Spins first, since the render thread usually finishes within microseconds, then
// yields so that a long wait does not starve the render thread of a core. False when
// the patience ran out before `done` held.
template <typename Done>
bool WaitForRenderThread(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kRenderThreadPatience;
    for (uint32_t spins = 0; !done(); ++spins) {
        if (spins > 4096) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    return true;
}

}  // namespace capture
