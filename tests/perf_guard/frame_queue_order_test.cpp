// The frame queue's fast path keeps the queue's promises: the oldest frame first, across
// the ring, the spill queue behind it and the way back, on one thread and on two; a lone
// next frame kept after a send; a bounded backlog.
//
// This executable replaces the global operator new (the counting allocator).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_queue.h"
#include "support/counting_allocator.h"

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

// After a send the frame behind it stays only when it is the only one, wherever the two
// lie: both in the ring, across ring and spill, or both spilled. States are made by
// dropping frames one at a time from the front of a longer backlog.
TEST(FrameQueueOrder, DropSentKeepsALoneNextFrameInRingOrSpill) {
    struct Case {
        int submitted;
        int droppedFirst;  // one at a time, before the frame that is sent
        bool kept;         // whether the frame behind the sent one stays
    };
    const Case cases[] = {
        {1, 0, false},
        {2, 0, true},
        {3, 0, false},
        {kRing + 1, kRing - 1, true},
        {kRing + 2, kRing - 1, false},
        {kRing + 2, kRing, true},
        {kRing + 3, kRing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sent frame " + std::to_string(c.droppedFirst) + " of " + std::to_string(c.submitted));
        FrameQueue queue;
        for (int32_t id = 0; id < c.submitted; ++id) ASSERT_EQ(Submit(queue, id), Ok);
        for (int i = 0; i < c.droppedFirst; ++i) queue.DropOldest();
        ExpectFrame(queue.Oldest(), c.droppedFirst);

        queue.DropSent();
        if (c.kept) {
            ExpectFrame(queue.Oldest(), c.droppedFirst + 1);
            queue.DropSent();
        }
        EXPECT_EQ(queue.Oldest(), nullptr);
        EXPECT_EQ(queue.ApproxSize(), 0u);
        ASSERT_EQ(Submit(queue, c.submitted), Ok);
        ExpectFrame(queue.Oldest(), c.submitted);
    }
}

// A full queue refuses the next frame without copying it and leaves the queued frames as
// they were; each frame that goes makes room for exactly one more.
TEST(FrameQueueBacklog, AFullQueueRefusesWithoutCopyingAndKeepsItsFramesInOrder) {
    constexpr int32_t kCap = static_cast<int32_t>(FrameQueue::kMaxFrames);
    FrameQueue queue;
    for (int32_t id = 0; id < kCap; ++id) ASSERT_EQ(Submit(queue, id), Ok);
    const NumberedFrame refused(kCap + 39);  // metadata past any inline buffer
    const test_support::AllocationCounts before = test_support::ThisThreadAllocations();
    EXPECT_EQ(queue.Submit(refused.frame), FrameEnqueueFailed);
    EXPECT_EQ((test_support::ThisThreadAllocations() - before).allocations, 0u) << "a refused frame was copied";
    EXPECT_EQ(queue.ApproxSize(), FrameQueue::kMaxFrames);

    for (int32_t id = 0; id < kCap; ++id) {
        ExpectFrame(queue.Oldest(), id);
        queue.DropOldest();
        if (id == 0) {
            EXPECT_EQ(Submit(queue, kCap), Ok);
            EXPECT_EQ(Submit(queue, kCap + 1), FrameEnqueueFailed);
        }
    }
    ExpectFrame(queue.Oldest(), kCap);
    queue.DropOldest();
    EXPECT_EQ(queue.Oldest(), nullptr);
    EXPECT_EQ(queue.ApproxSize(), 0u);
}

// One thread submits numbered frames as fast as it can; the other takes the oldest and,
// as a render thread whose protocol sometimes refuses frames, either drops (everything, or
// the sent frame and a longer backlog) or leaves the frame to be offered again. Every offer must be the oldest frame still queued:
// never older than one already dropped, never newer than one that was not.
TEST(FrameQueueOrder, TwoThreadsSeeFramesOldestFirstThroughRingAndSpill) {
    constexpr int32_t kFrames = 200000;
    FrameQueue queue;
    std::atomic<bool> submitted{false};
    std::atomic<int> submitFailures{0};

    std::thread script([&] {
        for (int32_t id = 0; id < kFrames; ++id) {
            // A full queue refuses; the frame is offered again once the render side drops.
            for (int retry = 0; Submit(queue, id) != Ok; ++retry) {
                if (retry == 10000000) {
                    submitFailures.fetch_add(1);
                    break;
                }
                std::this_thread::yield();
            }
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
                while (queue.ApproxSize() <= kRing + 4 && !submitted.load()) {}
                spills += queue.ApproxSize() > kRing;
            }
            offered = id;
            ++refusals;
            continue;
        }
        // Both ways a render event drops after a send: everything, or all but a lone frame
        // behind the sent one.
        if (offers % 2 == 0) {
            queue.DropAll();
        } else {
            queue.DropSent();
        }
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
