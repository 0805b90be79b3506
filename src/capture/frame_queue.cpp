#include "capture/frame_queue.h"

#include <cstring>
#include <new>
#include <utility>

namespace capture {

ErrorCode FrameQueue::Submit(const RenderFrame& frame) noexcept {
    try {
        QueuedFrame copy;
        returned_.try_dequeue(copy);
        copy.sessionId = frame.sessionId;
        copy.cameras.assign(frame.cameras, frame.cameras + (frame.cameraCount > 0 ? frame.cameraCount : 0));
        copy.metadata.assign(frame.metadata);
        copy.context = frame.context;
        copy.bindings.assign(frame.bindings, frame.bindings + frame.bindingCount);
        return pending_.enqueue(std::move(copy)) ? Ok : FrameEnqueueFailed;
    } catch (...) {
        return FrameEnqueueFailed;
    }
}

void FrameQueue::DropAll() noexcept {
    QueuedFrame frame;
    while (pending_.try_dequeue(frame)) {
        if (!returned_.try_enqueue(std::move(frame))) {
            frame = QueuedFrame{};
        }
    }
}

}  // namespace capture
