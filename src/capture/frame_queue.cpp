#include "capture/frame_queue.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace capture {
namespace {

// A slot's fields were last read by the render thread, so every store to them costs a
// transfer of the cache line back; a value that has not changed is not stored again.
template <typename T>
void Update(T& field, const T& value) {
    if (field != value) field = value;
}

template <typename T>
void UpdateArray(std::vector<T>& into, const T* values, std::size_t count) {
    if (into.size() != count) {
        into.assign(values, values + count);  // allocates only past the kept capacity
    } else if (count != 0) {
        std::memcpy(into.data(), values, count * sizeof(T));
    }
}

void UpdateText(std::string& into, const char* text, std::size_t length) {
    if (into.size() != length) {
        into.assign(text, length);
    } else if (length != 0) {
        std::memcpy(into.data(), text, length);
    }
}

std::size_t CameraCount(const RenderFrame& frame) {
    return frame.cameraCount > 0 ? static_cast<std::size_t>(frame.cameraCount) : 0;
}

bool Holds(const QueuedFrame& slot, const RenderFrame& frame, std::size_t metadataLength) {
    return slot.cameras.capacity() >= CameraCount(frame) && slot.metadata.capacity() >= metadataLength &&
           slot.bindings.capacity() >= frame.bindingCount;
}

std::size_t CopyBytes(const RenderFrame& frame, std::size_t metadataLength) {
    return CameraCount(frame) * sizeof(CameraDesc) + metadataLength + frame.bindingCount * sizeof(TextureBinding);
}

void Reserve(QueuedFrame& slot, const RenderFrame& frame, std::size_t metadataLength) {
    slot.cameras.reserve(CameraCount(frame));
    slot.metadata.reserve(metadataLength);
    slot.bindings.reserve(frame.bindingCount);
}

// Reuses `into`'s capacity: it allocates only for a frame larger than any it held before.
void CopyFrame(const RenderFrame& frame, std::size_t metadataLength, QueuedFrame& into) {
    Update(into.sessionId, frame.sessionId);
    UpdateArray(into.cameras, frame.cameras, CameraCount(frame));
    UpdateText(into.metadata, frame.metadata, metadataLength);
    Update(into.context, frame.context);
    UpdateArray(into.bindings, frame.bindings, frame.bindingCount);
}

}  // namespace

ErrorCode FrameQueue::Submit(const RenderFrame& frame) noexcept {
    // A submit that found the ring full may finish spilling only after the render thread
    // has emptied ring and spill queue; its frame then waits alone in the spill queue,
    // older than anything the ring would take next. So once a frame has spilled, frames
    // keep spilling until the render thread has dropped every spilled one.
    if (spilling_ && spilled_.size_approx() == 0) spilling_ = false;

    const std::size_t metadataLength = std::strlen(frame.metadata);
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const bool room =
        tail - headSeen_ < kRingSlots || tail - (headSeen_ = head_.load(std::memory_order_acquire)) < kRingSlots;
    try {
        if (room && !spilling_) {
            QueuedFrame& slot = ring_[tail % kRingSlots].frame;
            if (!Holds(slot, frame, metadataLength) && CopyBytes(frame, metadataLength) <= kGrowAllLimit) {
                GrowFreeSlots(tail, frame, metadataLength);
            }
            // The slot is published only once it is complete; a copy cut short by want of
            // memory leaves it unpublished, to be overwritten by the next submit.
            CopyFrame(frame, metadataLength, slot);
            tail_.store(tail + 1, std::memory_order_release);
            return Ok;
        }
        QueuedFrame copy;
        CopyFrame(frame, metadataLength, copy);
        if (!spilled_.enqueue(std::move(copy))) return FrameEnqueueFailed;
        spilling_ = true;
        return Ok;
    } catch (...) {
        return FrameEnqueueFailed;
    }
}

// A frame larger than its slot can hold: every free slot grows to hold it, not only this
// one, so that a stream of such frames allocates once here instead of once in each slot as
// the ring comes round. Only for frames of ordinary size (kGrowAllLimit): one unusually
// large frame must not leave a copy of its size in every slot. Growing a slot is not needed for this submit, so a
// failure to is left for the slot's own turn.
void FrameQueue::GrowFreeSlots(uint64_t tail, const RenderFrame& frame, std::size_t metadataLength) noexcept {
    headSeen_ = head_.load(std::memory_order_acquire);
    for (uint64_t index = tail + 1; index < headSeen_ + kRingSlots; ++index) {
        try {
            Reserve(ring_[index % kRingSlots].frame, frame, metadataLength);
        } catch (...) {
            return;
        }
    }
}

std::size_t FrameQueue::ApproxSize() const {
    // The head first: it never passes the tail read after it.
    const uint64_t head = head_.load(std::memory_order_acquire);
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(tail - head) + spilled_.size_approx();
}

bool FrameQueue::RingHasFrames() {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    return head != tailSeen_ || head != (tailSeen_ = tail_.load(std::memory_order_acquire));
}

QueuedFrame* FrameQueue::Oldest() {
    if (RingHasFrames()) return &ring_[head_.load(std::memory_order_relaxed) % kRingSlots].frame;
    QueuedFrame* spilled = spilled_.peek();
    // A frame spills only once the ring is full, so the ring frames published before it
    // (visible now that it is) are older.
    if (spilled != nullptr && RingHasFrames()) return &ring_[head_.load(std::memory_order_relaxed) % kRingSlots].frame;
    return spilled;
}

// Oldest returns a spilled frame only when the ring is empty, and the ring stays empty
// while a spilled frame waits, so the ring decides which one is the oldest here too.
void FrameQueue::DropOldest() noexcept {
    if (RingHasFrames()) {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    } else {
        spilled_.pop();
    }
}

std::size_t FrameQueue::CountUpToTwo() noexcept {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    tailSeen_ = tail_.load(std::memory_order_acquire);
    const std::size_t inRing = static_cast<std::size_t>(tailSeen_ - head);
    if (inRing >= 2) return 2;
    if (inRing == 1) return spilled_.peek() != nullptr ? 2 : 1;
    return std::min<std::size_t>(spilled_.size_approx(), 2);
}

void FrameQueue::DropSent() noexcept {
    DropOldest();
    // A frame that arrives after the count is newer than any counted, and stays.
    if (CountUpToTwo() == 2) DropAll();
}

void FrameQueue::DropAll() noexcept {
    // In submission order: the ring's frames, then spilled ones; the ring again whenever a
    // spilled frame may have let Submit go back to it.
    for (;;) {
        if (RingHasFrames()) {
            head_.store(tailSeen_, std::memory_order_release);
        } else if (!spilled_.pop()) {
            return;
        }
    }
}

}  // namespace capture
