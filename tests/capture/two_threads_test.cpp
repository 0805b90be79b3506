// The script thread and the render thread at full speed on one capture.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture_fixture.h"

namespace test_support {
namespace {

using TwoThreadsTest = CaptureFixture;

TEST_F(TwoThreadsTest, FramesAreSentInSubmissionOrderOnceAndWhole) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    context->resources[1];  // every id the frames use exists before the render thread runs
    context->resources[2];

    std::atomic<bool> stop{false};
    std::thread render([&] {
        while (!stop.load()) RenderEvent(capture);
    });
    constexpr int32_t kFrames = 20000;
    for (int32_t session = 1; session <= kFrames; ++session) {
        // Sizes vary so that recycled frames are refilled with fewer and more entries.
        FrameData frame = MakeFrame(session, session % 4);
        if (session % 3 == 0) frame.metadata.append(200, '+');
        if (session % 2 == 0) {
            frame.context = context;
            frame.bindings = {{static_cast<uint32_t>(session), 1, 2}};
        }
        ASSERT_EQ(SubmitWhenRoom(capture, frame), Ok);
        if (session % 64 == 0) std::this_thread::yield();
    }
    // With the render thread still running, destruction waits for the queue to drain.
    DestroyCapture(capture);
    stop.store(true);
    render.join();

    const auto calls = journal->Calls();
    std::vector<Call> sent;
    for (const Call& call : calls)
        if (call.op == Op::SubmitFrame) sent.push_back(call);
    ASSERT_FALSE(sent.empty());
    int32_t previous = 0;
    for (const Call& call : sent) {
        ASSERT_GT(call.sessionId, previous) << "a frame was sent twice or out of order";
        previous = call.sessionId;
        FrameData expected = MakeFrame(call.sessionId, call.sessionId % 4);
        if (call.sessionId % 3 == 0) expected.metadata.append(200, '+');
        ASSERT_TRUE(SameCameras(call.cameras, expected.cameras)) << "session " << call.sessionId;
        ASSERT_EQ(call.metadata, expected.metadata);
    }
    // Each frame's textures follow its SubmitFrame and carry its own binding.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != Op::SubmitFrame) continue;
        const int32_t session = calls[i].sessionId;
        std::size_t next = i + 1;
        if (session % 2 == 0) {
            ASSERT_LT(i + 2, calls.size());
            EXPECT_EQ(calls[i + 1].op, Op::SetTexture);
            EXPECT_EQ(calls[i + 1].cameraIndex, static_cast<uint32_t>(session));
            EXPECT_EQ(calls[i + 2].op, Op::SetTexture);
            next = i + 3;
        }
        ASSERT_LT(next, calls.size());
        EXPECT_EQ(calls[next].op, Op::Publish) << "session " << session;
    }
}

}  // namespace
}  // namespace test_support
