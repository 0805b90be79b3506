// The hand-over of frames from the script thread to the render thread.
//
// Guarantees:
// - Submit (script thread only) copies the caller's frame and keeps no pointer into it.
// - Oldest and the drops (render thread only) see frames in submission order.
// - Neither side takes a lock or waits for the other.
// - In steady state neither thread allocates or frees, and the script thread reads
//   nothing the render thread writes but the render thread's index, once per ring's
//   worth of frames.
//
// How: frames live in a ring of kRingSlots slots that never move. Submit copies into the
// next free slot in place, into the arrays' kept capacity, and publishes the slot by
// advancing the tail; the render thread reads the slot where it lies and frees it by
// advancing the head. Each side keeps its last view of the other's index and reads the
// other's index again only when its view says the ring is empty (render thread) or full
// (script thread). A frame larger than any before grows every free slot at once (up to
// kGrowAllLimit bytes), so a stream of frames of one shape allocates for its first frame
// only, when the render thread keeps up.
//
// When the render thread does not drain (no protocol, SubmitFrame failing, no render
// events), the ring fills and further frames spill into a growable queue, each in storage
// of its own that the render thread frees when it drops the frame. Frames in the ring are
// always older than spilled ones: once a frame has spilled, Submit keeps spilling until
// the render thread has emptied the spill queue.
//
// The backlog is bounded: at most kMaxFrames frames, ring and spill together; a submit
// beyond that is refused and leaves the queue as it was. So what a capture keeps is
// bounded too: the ring's frames, each at the largest size it held (a slot grown past
// kShrinkAbove gives its storage back to a much smaller frame), and the spill queue's
// blocks of frame records, never more than the cap's worth. Both sides count the spilled
// frames themselves (frames spilled, frames dropped), so neither walks the spill queue to
// learn its size, and dropping a backlog costs at most the cap's worth of frees.
#pragma once

#include <readerwriterqueue/readerwriterqueue.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // Frames kept with their storage; each slot keeps the capacity of the largest frame it
    // has held.
    static constexpr std::size_t kRingSlots = 16;
    static constexpr std::size_t kSpillCapacity = 15;
    // Bytes of a frame's copied arrays up to which its first arrival grows every free slot.
    static constexpr std::size_t kGrowAllLimit = 16 * 1024;
    // Frames queued at most, ring and spill together.
    static constexpr std::size_t kMaxFrames = 256;
    // A slot holding more than this many bytes of arrays releases them for a frame that
    // needs less than half of it.
    static constexpr std::size_t kShrinkAbove = 64 * 1024;

    // Script thread. Ok, or FrameEnqueueFailed when kMaxFrames frames are queued or memory
    // for the copy cannot be had; then nothing is queued and the queue is unchanged.
    ErrorCode Submit(const RenderFrame& frame) noexcept;
    // Either thread; exact when the other thread is idle.
    std::size_t ApproxSize() const;

    // Render thread: the oldest queued frame, or null. It stays valid until it is dropped.
    QueuedFrame* Oldest();
    // Render thread, after the oldest frame was sent: removes it, and every frame behind it
    // unless exactly one is. That one is the engine's next frame, already described while
    // the render thread was still on this one; dropping it would lose a frame of a game
    // that runs one frame ahead. A longer backlog is stale and goes, but for its newest
    // frame when the last event without a backlog found one frame behind the sent one.
    void DropSent() noexcept;
    // Render thread: removes every frame queued when it is called; frames that arrive
    // meanwhile are newer and stay, so a submitting script thread cannot keep it going.
    void DropAll() noexcept;
    // Render thread: removes the oldest frame only.
    void DropOldest() noexcept;

private:
    struct alignas(64) Slot {
        QueuedFrame frame;
    };
    // Where the queued frames end, as the render thread saw it at one moment.
    struct Backlog {
        uint64_t ringEnd;
        uint64_t spillEnd;
    };

    std::size_t QueuedAsSeen(uint64_t tail) const;
    void GrowFreeSlots(uint64_t tail, const RenderFrame& frame, std::size_t metadataLength) noexcept;

    bool RingHasFrames();
    bool SpillHasFrames();
    Backlog SeeBacklog();
    std::size_t Count(const Backlog& backlog) const;
    void DropThrough(const Backlog& backlog) noexcept;
    Backlog AllButNewest(const Backlog& backlog) const;

    // Written by the script thread.
    alignas(64) std::atomic<uint64_t> tail_{0};
    std::atomic<uint64_t> spilledIn_{0};
    uint64_t headSeen_ = 0;
    uint64_t spilledOutSeen_ = 0;
    bool spilling_ = false;

    // Written by the render thread.
    alignas(64) std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> spilledOut_{0};
    uint64_t tailSeen_ = 0;
    uint64_t spilledInSeen_ = 0;
    // Frames found behind the sent one (0 or 1) by the last send that found no backlog:
    // how far the script thread runs ahead of this render thread.
    uint32_t framesAhead_ = 0;

    Slot ring_[kRingSlots];
    moodycamel::ReaderWriterQueue<QueuedFrame> spilled_{kSpillCapacity};
};

}  // namespace capture
