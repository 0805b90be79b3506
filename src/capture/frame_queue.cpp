#include "capture/frame_queue.h"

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

std::size_t HeldBytes(const QueuedFrame& slot) {
    return slot.cameras.capacity() * sizeof(CameraDesc) + slot.metadata.capacity() +
           slot.bindings.capacity() * sizeof(TextureBinding);
}

// A slot that once took a huge frame would otherwise keep that frame's storage for the
// capture's life. Only for a frame that needs less than half of it, so that frames of
// about one large size do not free and allocate in turn.
void ReleaseOversizedStorage(QueuedFrame& slot, std::size_t needed) {
    const std::size_t held = HeldBytes(slot);
    if (held <= FrameQueue::kShrinkAbove || held <= 2 * needed) return;
    std::vector<CameraDesc>().swap(slot.cameras);
    std::string().swap(slot.metadata);
    std::vector<TextureBinding>().swap(slot.bindings);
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
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t spilledIn = spilledIn_.load(std::memory_order_relaxed);
    // A submit that found the ring full may finish spilling only after the render thread
    // has emptied ring and spill queue; its frame then waits alone in the spill queue,
    // older than anything the ring would take next. So once a frame has spilled, frames
    // keep spilling until the render thread has dropped every spilled one.
    if (spilling_ && spilledIn == (spilledOutSeen_ = spilledOut_.load(std::memory_order_acquire))) spilling_ = false;

    // The view of the render thread's progress can only overstate the backlog; it is read
    // again only when it says the queue is full.
    if (QueuedAsSeen(tail) >= kMaxFrames) {
        headSeen_ = head_.load(std::memory_order_acquire);
        spilledOutSeen_ = spilledOut_.load(std::memory_order_acquire);
        if (QueuedAsSeen(tail) >= kMaxFrames) return FrameEnqueueFailed;
    }

    const std::size_t metadataLength = std::strlen(frame.metadata);
    const bool room =
        tail - headSeen_ < kRingSlots || tail - (headSeen_ = head_.load(std::memory_order_acquire)) < kRingSlots;
    try {
        if (room && !spilling_) {
            QueuedFrame& slot = ring_[tail % kRingSlots].frame;
            const std::size_t bytes = CopyBytes(frame, metadataLength);
            if (!Holds(slot, frame, metadataLength) && bytes <= kGrowAllLimit) {
                GrowFreeSlots(tail, frame, metadataLength);
            }
            ReleaseOversizedStorage(slot, bytes);
            // The slot is published only once it is complete; a copy cut short by want of
            // memory leaves it unpublished, to be overwritten by the next submit.
            CopyFrame(frame, metadataLength, slot);
            tail_.store(tail + 1, std::memory_order_release);
            return Ok;
        }
        QueuedFrame copy;
        CopyFrame(frame, metadataLength, copy);
        if (!spilled_.enqueue(std::move(copy))) return FrameEnqueueFailed;
        // Counted once it is in: the render thread takes only counted frames.
        spilledIn_.store(spilledIn + 1, std::memory_order_release);
        spilling_ = true;
        return Ok;
    } catch (...) {
        return FrameEnqueueFailed;
    }
}

std::size_t FrameQueue::QueuedAsSeen(uint64_t tail) const {
    return static_cast<std::size_t>(tail - headSeen_) +
           static_cast<std::size_t>(spilledIn_.load(std::memory_order_relaxed) - spilledOutSeen_);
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
    // The render thread's counts first: neither passes the script thread's read after it.
    const uint64_t head = head_.load(std::memory_order_acquire);
    const uint64_t spilledOut = spilledOut_.load(std::memory_order_acquire);
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    const uint64_t spilledIn = spilledIn_.load(std::memory_order_acquire);
    return static_cast<std::size_t>((tail - head) + (spilledIn - spilledOut));
}

bool FrameQueue::RingHasFrames() {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    return head != tailSeen_ || head != (tailSeen_ = tail_.load(std::memory_order_acquire));
}

bool FrameQueue::SpillHasFrames() {
    const uint64_t out = spilledOut_.load(std::memory_order_relaxed);
    return out != spilledInSeen_ || out != (spilledInSeen_ = spilledIn_.load(std::memory_order_acquire));
}

QueuedFrame* FrameQueue::Oldest() {
    if (RingHasFrames()) return &ring_[head_.load(std::memory_order_relaxed) % kRingSlots].frame;
    if (!SpillHasFrames()) return nullptr;
    // A frame spills only once the ring is full, so the ring frames published before it
    // (visible now that its count is) are older.
    if (RingHasFrames()) return &ring_[head_.load(std::memory_order_relaxed) % kRingSlots].frame;
    return spilled_.peek();
}

// Oldest returns a spilled frame only when the ring is empty, and the ring stays empty
// while a spilled frame waits, so the ring decides which one is the oldest here too.
void FrameQueue::DropOldest() noexcept {
    if (RingHasFrames()) {
        head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    } else if (SpillHasFrames()) {
        spilled_.pop();
        spilledOut_.store(spilledOut_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
}

// The spill count first: the ring frames published before the counted spilled frames are
// then visible, and any ring frame published later is newer than all of them.
FrameQueue::Backlog FrameQueue::SeeBacklog() {
    spilledInSeen_ = spilledIn_.load(std::memory_order_acquire);
    tailSeen_ = tail_.load(std::memory_order_acquire);
    return {tailSeen_, spilledInSeen_};
}

std::size_t FrameQueue::Count(const Backlog& backlog) const {
    return static_cast<std::size_t>((backlog.ringEnd - head_.load(std::memory_order_relaxed)) +
                                    (backlog.spillEnd - spilledOut_.load(std::memory_order_relaxed)));
}

// In submission order: the ring's frames are older than the spilled ones. Each dropped
// spilled frame is counted at once, so that the script thread sees the room it leaves.
void FrameQueue::DropThrough(const Backlog& backlog) noexcept {
    if (head_.load(std::memory_order_relaxed) != backlog.ringEnd)
        head_.store(backlog.ringEnd, std::memory_order_release);
    for (uint64_t out = spilledOut_.load(std::memory_order_relaxed); out < backlog.spillEnd; ++out) {
        spilled_.pop();
        spilledOut_.store(out + 1, std::memory_order_release);
    }
}

void FrameQueue::DropSent() noexcept {
    DropOldest();
    // A frame that arrives after the backlog was seen is newer than any seen, and stays.
    const Backlog behind = SeeBacklog();
    const std::size_t waiting = Count(behind);
    if (waiting < 2) {
        framesAhead_ = static_cast<uint32_t>(waiting);
        return;
    }
    // A backlog: events were left out. The frames it holds are stale but for the newest,
    // which is the script thread's next frame when it ran a frame ahead at the last event
    // without a backlog; keeping that one puts the pairing of frames and events back where
    // it was, where dropping it would leave every later event one frame off.
    DropThrough(framesAhead_ == 0 ? behind : AllButNewest(behind));
}

// Spilled frames are newer than ring frames, so the newest is the last spilled one, if any.
FrameQueue::Backlog FrameQueue::AllButNewest(const Backlog& backlog) const {
    if (backlog.spillEnd != spilledOut_.load(std::memory_order_relaxed)) return {backlog.ringEnd, backlog.spillEnd - 1};
    return {backlog.ringEnd - 1, backlog.spillEnd};
}

void FrameQueue::DropAll() noexcept { DropThrough(SeeBacklog()); }

}  // namespace capture
