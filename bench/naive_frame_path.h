// The frame path as it would be written without care for the frame's cost: a mutex and a
// std::deque between the threads, fresh vectors for every submitted frame, and every key
// formatted again for every frame. The benchmarks hold the plugin against it.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "bridge_sdk/bridge_runtime.h"
#include "copied_frame.h"
#include "murven_capture.h"
#include "vun/plom/resources.h"

namespace bench {

class NaiveFramePath {
public:
    // `set` is the bridge runtime's own ZamSDKSet.
    NaiveFramePath(bridge_sdk::ZamSDKSetFn set, std::string sourceName)
        : set_(set), sourceName_(std::move(sourceName)) {}

    // Script thread.
    void Submit(const RenderFrame& frame);
    // Render thread: writes and publishes the oldest frame and drops the rest. False when
    // nothing was queued or a write failed.
    bool RenderEvent();
    // Either thread.
    bool Empty() {
        std::lock_guard lock(mutex_);
        return frames_.empty();
    }

private:
    using Frame = CopiedFrame;

    bool Set(const std::string& key, const void* data, std::size_t size, uint32_t kind) const {
        return set_(key.c_str(), data, static_cast<uint32_t>(size), kind) != 0;
    }
    bool WriteFrame(const Frame& frame) const;

    bridge_sdk::ZamSDKSetFn set_;
    std::string sourceName_;
    std::mutex mutex_;
    std::deque<Frame> frames_;
};

}  // namespace bench
