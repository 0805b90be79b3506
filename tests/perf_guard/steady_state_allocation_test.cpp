// The frame path allocates and frees nothing in steady state, on either thread: a script
// thread submits, a render thread sends, in lockstep as a game drives them, for the mock and
// for the bridge protocol over the no-op and the stand-in runtime. Counts, not times.
//
// This executable replaces the global operator new and delete (the counting allocator).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <tuple>

#include "capture/capture.h"
#include "frame_sample.h"
#include "protocol_session.h"
#include "support/counting_allocator.h"

namespace perf {
namespace {

using test_support::AllocationCounts;
using test_support::ThisThreadAllocations;

constexpr int kCameras = 3;
constexpr int kRingSlots = static_cast<int>(capture::FrameQueue::kRingSlots);

struct RoundCounts {
    AllocationCounts script;
    AllocationCounts render;
    int submitFailures = 0;
    int eventsLeavingFrames = 0;  // render events after which a frame was still queued
};

// `rounds` rounds of `burst` submits on this thread followed by one render event on a
// render thread of its own, each side waiting for the other. Only the last `counted`
// rounds are counted, each thread counting itself. With `alternate`, every other frame
// leaves out the sample's last camera and its binding.
RoundCounts RunRounds(Capture* capture, SampleFrame& sample, int burst, int rounds, int counted,
                      bool alternate = false) {
    RoundCounts result;
    std::atomic<int> submitted{0};
    std::atomic<int> rendered{0};
    const int firstCounted = rounds - counted + 1;

    std::thread renderThread([&] {
        const MurvenRenderEventFunc renderEvent = GetRenderEventFunc();
        AllocationCounts start;
        for (int round = 1; round <= rounds; ++round) {
            while (submitted.load(std::memory_order_acquire) < round) std::this_thread::yield();
            if (round == firstCounted) start = ThisThreadAllocations();
            renderEvent(0, capture);
            if (capture::CaptureRegistry::Find(capture)->frames.ApproxSize() != 0) ++result.eventsLeavingFrames;
            rendered.store(round, std::memory_order_release);
        }
        result.render = ThisThreadAllocations() - start;
    });

    AllocationCounts start;
    for (int round = 1; round <= rounds; ++round) {
        if (round == firstCounted) start = ThisThreadAllocations();
        for (int i = 0; i < burst; ++i) {
            sample.Advance();
            RenderFrame frame = sample.frame();
            if (alternate && (round * burst + i) % 2 == 1) {
                --frame.cameraCount;
                --frame.bindingCount;
            }
            if (SubmitRenderFrame(capture, &frame) != Ok) ++result.submitFailures;
        }
        submitted.store(round, std::memory_order_release);
        while (rendered.load(std::memory_order_acquire) < round) std::this_thread::yield();
    }
    result.script = ThisThreadAllocations() - start;
    renderThread.join();
    return result;
}

class FramePathAllocations : public ::testing::TestWithParam<Protocol> {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.failure().empty()) << session_.failure();
        ErrorCode error = Ok;
        capture_ = CreateCapture(&error);
        ASSERT_NE(capture_, nullptr) << "CreateCapture: " << error;
        sample_ = std::make_unique<SampleFrame>(kCameras, GetResourceContext(capture_));
    }
    void TearDown() override {
        if (capture_ != nullptr) DestroyCapture(capture_);
    }

    ProtocolSession session_{GetParam()};
    Capture* capture_ = nullptr;
    std::unique_ptr<SampleFrame> sample_;
};

void ExpectNothingAllocated(const RoundCounts& counts) {
    EXPECT_EQ(counts.submitFailures, 0);
    EXPECT_EQ(counts.eventsLeavingFrames, 0) << "the protocol refused frames";
    EXPECT_EQ(counts.script.allocations, 0u);
    EXPECT_EQ(counts.script.frees, 0u);
    EXPECT_EQ(counts.render.allocations, 0u);
    EXPECT_EQ(counts.render.frees, 0u);
}

// A burst as large as the ring is the most a render event can find without a frame
// spilling; the warm-up fills every slot with frames of the stream's shape.
TEST_P(FramePathAllocations, SteadyStreamAllocatesNothingOnEitherThread) {
    for (int burst : {1, 3, kRingSlots}) {
        SCOPED_TRACE("burst of " + std::to_string(burst));
        ExpectNothingAllocated(RunRounds(capture_, *sample_, burst, 2 * kRingSlots + 500, 500));
    }
}

// A camera's keys do not depend on how many cameras a frame has, so frames whose camera
// count alternates cost no more than frames of one count.
TEST_P(FramePathAllocations, AlternatingCameraCountsAllocateNothing) {
    ExpectNothingAllocated(RunRounds(capture_, *sample_, 1, 2 * kRingSlots + 500, 500, true));
}

// A render thread that falls behind makes frames spill past the ring; each spilled frame
// is freed when the render thread drops it, so the queue's memory falls back to the ring,
// and the stream is allocation-free again once the render thread keeps up.
TEST_P(FramePathAllocations, BacklogSpillsWithoutFailingAndIsGivenBack) {
    RunRounds(capture_, *sample_, 1, 2 * kRingSlots, 1);

    constexpr int kBacklog = 3 * kRingSlots;
    const RoundCounts backlog = RunRounds(capture_, *sample_, kBacklog, 1, 1);
    EXPECT_EQ(backlog.submitFailures, 0);
    EXPECT_EQ(backlog.eventsLeavingFrames, 0);
    EXPECT_GE(backlog.script.allocations, static_cast<uint64_t>(kBacklog - kRingSlots));
    EXPECT_GE(backlog.render.frees, static_cast<uint64_t>(kBacklog - kRingSlots)) << "spilled frames must not be kept";

    ExpectNothingAllocated(RunRounds(capture_, *sample_, 1, 100, 100));
}

// The first frame of a stream grows every free slot of the ring to its size, so that the
// stream's later frames find room wherever the ring stands; but one unusually large frame
// grows only the slot it lands in, or it would leave a copy of its size in every slot.
TEST(FrameQueueGrowth, OrdinaryFramesWarmTheWholeRingOneHugeFrameOnlyItsSlot) {
    capture::FrameQueue queue;
    vun::plom::ResourceContext context;
    SampleFrame sample(kCameras, &context);
    ASSERT_EQ(queue.Submit(sample.frame()), Ok);
    queue.DropAll();

    AllocationCounts start = ThisThreadAllocations();
    for (int i = 0; i < 3 * kRingSlots; ++i) {
        sample.Advance();
        ASSERT_EQ(queue.Submit(sample.frame()), Ok);
        queue.DropAll();
    }
    EXPECT_EQ((ThisThreadAllocations() - start).allocations, 0u) << "a slot of the ring was left cold";

    const std::string huge(capture::FrameQueue::kGrowAllLimit + 1, 'h');
    RenderFrame large = sample.frame();
    large.metadata = huge.c_str();
    start = ThisThreadAllocations();
    ASSERT_EQ(queue.Submit(large), Ok);
    EXPECT_EQ((ThisThreadAllocations() - start).allocations, 1u) << "only the slot's own text may grow";
    queue.DropAll();
}

// What a ring slot holds of a frame's arrays, in bytes.
std::size_t HeldBytes(const capture::QueuedFrame& frame) {
    return frame.cameras.capacity() * sizeof(CameraDesc) + frame.metadata.capacity() +
           frame.bindings.capacity() * sizeof(TextureBinding);
}

// A slot that took a frame far past the ordinary keeps that storage for frames of about
// its size, without allocating, and gives it back to a frame that needs much less. Each
// of these frames lands in the slot the large one used; ordinary frames fill the rest.
TEST(FrameQueueGrowth, ASlotGrownPastTheLimitGivesItsStorageBackToAMuchSmallerFrame) {
    constexpr std::size_t kLimit = capture::FrameQueue::kShrinkAbove;
    capture::FrameQueue queue;
    vun::plom::ResourceContext context;
    SampleFrame sample(kCameras, &context);
    uint64_t submitted = 0;
    // The allocations of the frame's own submit.
    const auto landInSlotZero = [&](const std::string& metadata) {
        while (submitted++ % kRingSlots != 0) {
            EXPECT_EQ(queue.Submit(sample.frame()), Ok);
            queue.DropAll();
        }
        RenderFrame frame = sample.frame();
        frame.metadata = metadata.c_str();
        const AllocationCounts start = ThisThreadAllocations();
        EXPECT_EQ(queue.Submit(frame), Ok);
        return (ThisThreadAllocations() - start).allocations;
    };

    landInSlotZero(std::string(4 * kLimit, 'l'));
    const std::size_t held = HeldBytes(*queue.Oldest());
    ASSERT_GT(held, 4 * kLimit);
    queue.DropAll();

    EXPECT_EQ(landInSlotZero(std::string(3 * kLimit, 's')), 0u) << "a frame of about the slot's size must reuse it";
    EXPECT_EQ(HeldBytes(*queue.Oldest()), held);
    queue.DropAll();

    landInSlotZero(std::string(kSampleMetadata));
    EXPECT_LE(HeldBytes(*queue.Oldest()), kLimit) << "the large frame's storage was kept";
    EXPECT_EQ(queue.Oldest()->metadata, kSampleMetadata);
    queue.DropAll();
}

std::string TestName(const ::testing::TestParamInfo<Protocol>& protocol) { return ProtocolName(protocol.param); }

INSTANTIATE_TEST_SUITE_P(Protocols, FramePathAllocations,
                         ::testing::Values(Protocol::Mock, Protocol::NoopBridge, Protocol::StandInBridge), TestName);

}  // namespace
}  // namespace perf
