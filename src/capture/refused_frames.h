// The render thread's account of a frame the protocol keeps refusing.
//
// A protocol that is not loaded yet (either protocol's "not loaded" code) refuses every
// frame alike, and the frames wait for it (within the queue's bound). Any other refusal may be about the frame itself: one that
// the protocol refuses on kRefusalsBeforeDrop render events in a row is dropped, so that
// it cannot hold back every frame behind it for the rest of the capture.
#pragma once

#include <atomic>
#include <cstdint>

#include "murven_capture.h"

namespace capture {

class RefusedFrames {
public:
    static constexpr uint32_t kRefusalsBeforeDrop = 8;

    // Render thread, after SubmitFrame refused the oldest frame with `error`: true when
    // that frame is to be dropped now, and then it is counted as dropped.
    bool Refused(ErrorCode error) noexcept {
        if (error == BridgeNotLoaded || error == MockNotLoaded) {
            inARow_ = 0;
            return false;
        }
        if (++inARow_ < kRefusalsBeforeDrop) return false;
        inARow_ = 0;
        dropped_.store(dropped_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    // Render thread, after the oldest frame was taken.
    void Taken() noexcept { inARow_ = 0; }

    // Any thread: frames dropped for being refused, over the capture's life.
    uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    uint32_t inARow_ = 0;
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace capture
