// Where the pipeline must not allocate: a steady stream of frames of one shape, a full
// queue that waits for the protocol, and DestroyCapture, which cannot report a failed
// allocation.
//
// This executable replaces the global operator new (the counting allocator) to count the
// calls every thread makes inside a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/frame_queue.h"
#include "capture_fixture.h"
#include "support/counting_allocator.h"

namespace test_support {
namespace {

using AllocationTest = CaptureFixture;

TEST_F(AllocationTest, SteadyStreamOfFramesAllocatesNothing) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    FrameData frame = MakeFrame(1, 3);
    frame.metadata = std::string(64, 'm');
    frame.context = context;
    frame.bindings = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}};
    const RenderFrame view = frame.View();

    // The first frames make the copies and the context entries that later ones reuse;
    // however many frames the queue keeps storage for, these have filled each of them.
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(SubmitRenderFrame(capture, &view), Ok);
        RenderEvent(capture);
    }
    AllThreadsAllocationWindow window;
    for (int i = 0; i < 1000; ++i) {
        SubmitRenderFrame(capture, &view);
        RenderEvent(capture);
    }
    EXPECT_EQ(window.Count(), 0u);
}

// While the protocol cannot take frames they wait, but only up to the queue's bound:
// from there on submits are refused without a copy, and the waiting costs nothing more.
TEST_F(AllocationTest, WaitingFramesStopAtTheBoundAndThenCostNothing) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    journal->recording = false;
    journal->submitResult = BridgeNotLoaded;
    FrameData frame = MakeFrame(1, 3);
    frame.metadata = std::string(64, 'm');
    const RenderFrame view = frame.View();

    for (std::size_t i = 0; i < capture::FrameQueue::kMaxFrames; ++i) {
        ASSERT_EQ(SubmitRenderFrame(capture, &view), Ok) << "frame " << i;
        RenderEvent(capture);
    }
    AllThreadsAllocationWindow window;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(SubmitRenderFrame(capture, &view), FrameEnqueueFailed);
        RenderEvent(capture);
    }
    EXPECT_EQ(window.Count(), 0u);

    journal->recording = true;
    journal->submitResult = Ok;
    RenderEvent(capture);
    EXPECT_EQ(SentSessions(), std::vector<int32_t>{1});
    EXPECT_EQ(SubmitRenderFrame(capture, &view), Ok) << "the dropped backlog leaves room";
}

TEST_F(AllocationTest, DestroyingEveryCaptureAllocatesNothing) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    std::vector<Capture*> captures;
    for (int i = 0; i < 8; ++i) captures.push_back(NewCapture());
    DestroyCaptureProtocol();  // nothing to wait for

    AllThreadsAllocationWindow window;
    for (Capture* capture : captures) DestroyCapture(capture);
    EXPECT_EQ(window.Count(), 0u);
}

}  // namespace
}  // namespace test_support
