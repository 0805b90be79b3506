// The frame queue's fast path keeps the queue's promises: the oldest frame first, across
// the ring, the spill queue behind it and the way back, on one thread and on two.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_queue.h"

namespace {

using capture::FrameQueue;
constexpr int kRing = static_cast<int>(FrameQueue::kRingSlots);

// A frame whose session id names it; one camera carries the id too, and the metadata grows
// with the id, so that a slot left holding an older frame's values shows.
struct NumberedFrame {
    explicit NumberedFrame(int32_t id) : metadata(static_cast<std::size_t>(id % 40), 'm') {
        camera.id = id;
        binding.cameraIndex = static_cast<uint32_t>(id);
        frame.sessionId = id;
        frame.cameras = &camera;
        frame.cameraCount = 1;
        frame.metadata = metadata.c_str();
        frame.bindings = &binding;
        frame.bindingCount = 1;
    }
    CameraDesc camera{};
    TextureBinding binding{};
    std::string metadata;
    RenderFrame frame{};
};

ErrorCode Submit(FrameQueue& queue, int32_t id) { return queue.Submit(NumberedFrame(id).frame); }

void ExpectFrame(const capture::QueuedFrame* frame, int32_t id) {
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->sessionId, id);
    ASSERT_EQ(frame->cameras.size(), 1u);
    EXPECT_EQ(frame->cameras[0].id, id);
    EXPECT_EQ(frame->metadata, std::string(static_cast<std::size_t>(id % 40), 'm'));
    ASSERT_EQ(frame->bindings.size(), 1u);
    EXPECT_EQ(frame->bindings[0].cameraIndex, static_cast<uint32_t>(id));
}

// Backlogs inside the ring, at its edge and spilling past it: the oldest frame stays in
// front while more arrive, dropping empties everything, and the next frame is the one
// offered, wherever the backlog had reached.
TEST(FrameQueueOrder, OldestStaysInFrontOfAnyBacklogAndTheNextFrameFollowsTheDrop) {
    FrameQueue queue;
    int32_t next = 0;
    for (int backlog : {1, kRing - 1, kRing, kRing + 1, 3 * kRing, 2, kRing + 7}) {
        SCOPED_TRACE("backlog of " + std::to_string(backlog));
        const int32_t first = next;
        for (int i = 0; i < backlog; ++i) ASSERT_EQ(Submit(queue, next++), Ok);
        EXPECT_EQ(queue.ApproxSize(), static_cast<std::size_t>(backlog));
        ExpectFrame(queue.Oldest(), first);
        ExpectFrame(queue.Oldest(), first);  // offered again until dropped

        queue.DropAll();
        EXPECT_EQ(queue.Oldest(), nullptr);
        EXPECT_EQ(queue.ApproxSize(), 0u);
    }
    ASSERT_EQ(Submit(queue, next), Ok);
    ExpectFrame(queue.Oldest(), next);
}

// One thread submits numbered frames as fast as it can; the other takes the oldest and,
// as a render thread whose protocol sometimes refuses frames, either drops everything or
// leaves the frame to be offered again. Every offer must be the oldest frame still queued:
// never older than one already dropped, never newer than one that was not.
TEST(FrameQueueOrder, TwoThreadsSeeFramesOldestFirstThroughRingAndSpill) {
    constexpr int32_t kFrames = 200000;
    FrameQueue queue;
    std::atomic<bool> submitted{false};
    std::atomic<int> submitFailures{0};

    std::thread script([&] {
        for (int32_t id = 0; id < kFrames; ++id) {
            if (Submit(queue, id) != Ok) submitFailures.fetch_add(1);
            // Bursts now and then, so that the ring fills and frames spill.
            if (id % 97 == 0) {
                for (int spin = 0; spin < 2000; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
            }
        }
        submitted.store(true);
    });

    std::vector<std::string> violations;
    int32_t lastDropped = -1;
    int32_t offered = -1;  // the frame offered and kept last time, or -1
    uint64_t refusals = 0;
    uint64_t offers = 0;
    uint64_t spills = 0;  // times the backlog was seen past the ring
    for (;;) {
        const bool done = submitted.load();
        const capture::QueuedFrame* frame = queue.Oldest();
        if (frame == nullptr) {
            if (done) break;
            continue;
        }
        const int32_t id = frame->sessionId;
        ++offers;
        if (id <= lastDropped || (offered >= 0 && id != offered) || frame->cameras.size() != 1 ||
            frame->cameras[0].id != id) {
            if (violations.size() < 10)
                violations.push_back("offered " + std::to_string(id) + " after dropping " +
                                     std::to_string(lastDropped) + ", kept " + std::to_string(offered));
        }
        // Refuse a run of offers now and then, and at times hold out until frames have
        // spilled past the ring, so that the offers cross from ring to spill and back. The
        // first offer holds out too, so that a spill is seen however the threads race.
        if (offers % 64 < 3) {
            if (offers % 512 == 1) {
                while (queue.ApproxSize() <= kRing + 4 && !submitted.load()) {
                }
                spills += queue.ApproxSize() > kRing;
            }
            offered = id;
            ++refusals;
            continue;
        }
        queue.DropAll();
        lastDropped = id;
        offered = -1;
    }
    script.join();

    for (const std::string& violation : violations) ADD_FAILURE() << violation;
    EXPECT_EQ(submitFailures.load(), 0);
    EXPECT_EQ(queue.ApproxSize(), 0u);
    EXPECT_GT(refusals, 0u);
    EXPECT_GT(spills, 0u);
}

}  // namespace
