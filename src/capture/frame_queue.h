// The hand-over of frames from the script thread to the render thread.
//
// Guarantees:
// - Submit (script thread only) copies the caller's frame and keeps no pointer into it.
// - Oldest and DropAll (render thread only) see frames in submission order.
// - Neither side takes a lock or waits for the other.
// - Frames consumed on the render thread go back to the script thread through a bounded
//   return queue, so that in steady state neither thread allocates or frees: Submit
//   copies into a returned frame's kept capacity. When no returned frame is waiting,
//   Submit makes a new one; when the return queue is full, the render thread frees the
//   frame instead. Neither case ever fails a submit.
#pragma once

#include <readerwriterqueue/readerwriterqueue.h>

#include <cstddef>
#include <string>
#include <vector>

#include "murven_capture.h"
#include "vun/plom/resources.h"

namespace capture {

struct QueuedFrame {
    int32_t sessionId = 0;
    std::vector<CameraDesc> cameras;
    std::string metadata;
    vun::plom::ResourceContext* context = nullptr;  // not owned
    std::vector<TextureBinding> bindings;
};

class FrameQueue {
public:
    static constexpr std::size_t kInitialCapacity = 15;
    static constexpr std::size_t kReturnCapacity = 16;

    // Script thread. Ok, or FrameEnqueueFailed when memory for the copy or for another
    // queue block cannot be had; then nothing is queued.
    ErrorCode Submit(const RenderFrame& frame) noexcept;
    // Either thread.
    std::size_t ApproxSize() const { return pending_.size_approx(); }

    // Render thread: the oldest queued frame, or null.
    QueuedFrame* Oldest() { return pending_.peek(); }
    // Render thread: removes every queued frame, the oldest and all behind it.
    void DropAll() noexcept;

private:
    moodycamel::ReaderWriterQueue<QueuedFrame> pending_{kInitialCapacity};
    moodycamel::ReaderWriterQueue<QueuedFrame> returned_{kReturnCapacity};
};

}  // namespace capture
