// The render event against a recording protocol: what it sends of the queue, in which
// order, and what it leaves queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture_fixture.h"
#include "vun/plom/resources.h"

namespace test_support {
namespace {

// The render event only passes resources on; any concrete resource will do.
class MarkerTexture final : public vun::plom::Texture {
public:
    void* native_handle() const override { return nullptr; }
    bool upload(const void*, uint32_t) override { return false; }
};

struct TextureCall {
    uint32_t cameraIndex;
    const vun::plom::Resource* resource;
    TextureKind kind;
    bool operator==(const TextureCall&) const = default;
};

class RenderEventTest : public CaptureFixture {
protected:
    void SetUp() override {
        CaptureFixture::SetUp();
        UseRecordingProtocol();
        capture = NewCapture();
        ASSERT_NE(capture, nullptr);
        journal->Clear();
    }

    // Registers a fresh resource under `id` in `context`.
    const vun::plom::Resource* AddTexture(vun::plom::ResourceContext& context, uint32_t id) {
        auto texture = std::make_shared<MarkerTexture>();
        context.resources[id] = texture;
        return texture.get();
    }

    std::vector<TextureCall> TextureCalls() const {
        std::vector<TextureCall> calls;
        for (const Call& call : journal->CallsOf(Op::SetTexture))
            calls.push_back({call.cameraIndex, call.resource, call.kind});
        return calls;
    }

    Capture* capture = nullptr;
};

TEST_F(RenderEventTest, SendsCamerasThenBothTexturesPerBindingInOrderThenPublishes) {
    vun::plom::ResourceContext context;  // a context other than the capture's own
    const vun::plom::Resource* r[7] = {};
    for (uint32_t id = 1; id <= 6; ++id) r[id] = AddTexture(context, id);
    FrameData frame = MakeFrame(42, 3);
    frame.context = &context;
    // Two bindings for camera 0: four texture calls for it, in binding order.
    frame.bindings = {{0, 1, 2}, {0, 3, 4}, {7, 5, 6}};

    ASSERT_EQ(Submit(capture, frame), Ok);
    EXPECT_TRUE(journal->Ops().empty()) << "submitting must not reach the protocol";
    RenderEvent(capture);

    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::SubmitFrame, Op::SetTexture, Op::SetTexture, Op::SetTexture,
                                               Op::SetTexture, Op::SetTexture, Op::SetTexture, Op::Publish}));
    const Call submitted = journal->CallsOf(Op::SubmitFrame).at(0);
    EXPECT_EQ(submitted.sessionId, 42);
    EXPECT_TRUE(SameCameras(submitted.cameras, frame.cameras));
    EXPECT_EQ(submitted.metadata, "frame 42");
    EXPECT_EQ(TextureCalls(), (std::vector<TextureCall>{{0, r[1], Color},
                                                        {0, r[2], Depth},
                                                        {0, r[3], Color},
                                                        {0, r[4], Depth},
                                                        {7, r[5], Color},
                                                        {7, r[6], Depth}}));
}

TEST_F(RenderEventTest, EmptyQueueCallsNothing) {
    RenderEvent(capture);
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    RenderEvent(capture);
    journal->Clear();
    RenderEvent(capture);
    EXPECT_TRUE(journal->Ops().empty());
}

// What a render event sends of a backlog, and what the following events find: the frame
// behind the sent one stays when it is the only one, any longer backlog is dropped, inside
// the ring and past it; the next frame submitted is sent either way.
TEST_F(RenderEventTest, SendsTheOldestAndKeepsTheNextOnlyWhenItIsAlone) {
    struct Case {
        int backlog;
        std::vector<int32_t> sent;  // over three render events
    };
    const int ring = static_cast<int>(capture::FrameQueue::kRingSlots);
    const Case cases[] = {
        {1, {1}}, {2, {1, 2}}, {3, {1}}, {4, {1}}, {ring, {1}}, {ring + 1, {1}}, {ring + 2, {1}}, {3 * ring, {1}},
    };
    int32_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("backlog of " + std::to_string(c.backlog));
        journal->Clear();
        for (int32_t i = 1; i <= c.backlog; ++i) ASSERT_EQ(Submit(capture, MakeFrame(base + i)), Ok);
        for (int event = 0; event < 3; ++event) RenderEvent(capture);
        std::vector<int32_t> expected;
        for (int32_t session : c.sent) expected.push_back(base + session);
        EXPECT_EQ(SentSessions(), expected);

        base += c.backlog;
        ASSERT_EQ(Submit(capture, MakeFrame(++base)), Ok);
        RenderEvent(capture);
        expected.push_back(base);
        EXPECT_EQ(SentSessions(), expected);
    }
}

// A game whose script thread runs one frame ahead finds two frames at every render event;
// every frame is sent, each once, in order.
TEST_F(RenderEventTest, AGameOneFrameAheadHasEveryFrameSent) {
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    std::vector<int32_t> expected;
    for (int32_t session = 2; session <= 50; ++session) {
        ASSERT_EQ(Submit(capture, MakeFrame(session)), Ok);
        RenderEvent(capture);
        expected.push_back(session - 1);
    }
    RenderEvent(capture);
    RenderEvent(capture);
    expected.push_back(50);
    EXPECT_EQ(SentSessions(), expected);
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), expected.size());
}

// A game one frame ahead whose render events stop for a while: the first event after the
// stall sends the oldest frame of the backlog and keeps only its newest, the script
// thread's next frame, so the events after it are paired as before. Stalls inside the
// ring and past it.
TEST_F(RenderEventTest, AfterAStallTheNewestFrameOfTheBacklogStaysWhenTheGameRanAhead) {
    const int32_t ring = static_cast<int32_t>(capture::FrameQueue::kRingSlots);
    for (const int32_t stalled : {3, ring, 3 * ring}) {
        SCOPED_TRACE("render events stalled for " + std::to_string(stalled) + " frames");
        Capture* own = NewCapture();
        ASSERT_NE(own, nullptr);
        journal->Clear();
        int32_t next = 1;
        ASSERT_EQ(Submit(own, MakeFrame(next++)), Ok);
        for (int frame = 0; frame < 4; ++frame) {
            ASSERT_EQ(Submit(own, MakeFrame(next++)), Ok);
            RenderEvent(own);
        }
        const int32_t firstStalled = next;
        for (int32_t frame = 0; frame < stalled; ++frame) ASSERT_EQ(Submit(own, MakeFrame(next++)), Ok);
        RenderEvent(own);
        const int32_t newest = next - 1;
        ASSERT_EQ(Submit(own, MakeFrame(next++)), Ok);
        RenderEvent(own);
        EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2, 3, 4, firstStalled - 1, newest}));
    }
}

TEST_F(RenderEventTest, WithoutProtocolFramesWaitForTheNextProtocol) {
    DestroyCaptureProtocol();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    ASSERT_EQ(Submit(capture, MakeFrame(2)), Ok);
    RenderEvent(capture);
    RenderEvent(capture);

    journal = std::make_shared<ProtocolJournal>();
    UseRecordingProtocol();
    RenderEvent(capture);
    RenderEvent(capture);
    RenderEvent(capture);
    EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 2u);
}

TEST_F(RenderEventTest, FailingSubmitRetriesTheSameFrameWhileTheQueueGrows) {
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    AddTexture(*context, 1);
    FrameData first = MakeFrame(1);
    first.context = context;
    first.bindings = {{0, 1, 1}};
    ASSERT_EQ(Submit(capture, first), Ok);

    journal->submitResult = BridgeNotLoaded;
    for (int32_t session = 2; session <= 40; ++session) {
        RenderEvent(capture);
        ASSERT_EQ(Submit(capture, MakeFrame(session)), Ok) << "the queue must grow past its first block";
    }
    EXPECT_EQ(SentSessions(), std::vector<int32_t>(39, 1));
    EXPECT_TRUE(journal->CallsOf(Op::SetTexture).empty());
    EXPECT_TRUE(journal->CallsOf(Op::Publish).empty());

    journal->Clear();
    journal->submitResult = Ok;
    RenderEvent(capture);
    RenderEvent(capture);
    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::SubmitFrame, Op::SetTexture, Op::SetTexture, Op::Publish}));
    EXPECT_EQ(SentSessions(), std::vector<int32_t>{1});
}

// How the protocol's answers to the oldest frame decide whether it is dropped: only
// refusals other than "not loaded", on render events in a row. Frame 2 waits behind it.
TEST_F(RenderEventTest, AFrameRefusedOnEightEventsInARowIsDroppedAndTheNextOneGoes) {
    constexpr auto kNot = BridgeNotLoaded;
    constexpr auto kWrite = FrameWriteFailed;
    const std::vector<ErrorCode> seven(7, kWrite);
    struct Case {
        const char* name;
        std::vector<ErrorCode> answers;  // one per render event, for frame 1
        bool dropped;
    };
    const auto join = [](std::vector<ErrorCode> a, const std::vector<ErrorCode>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"eight write failures", std::vector<ErrorCode>(8, kWrite), true},
        {"seven write failures", seven, false},
        {"failures of other kinds",
         join({TextureUnavailable, PublishFailed, GraphicsNotInitialized, kWrite}, {kWrite, kWrite, kWrite, kWrite}),
         true},
        {"not loaded, for long", std::vector<ErrorCode>(300, kNot), false},
        {"the mock not loaded, for long", std::vector<ErrorCode>(300, MockNotLoaded), false},
        {"a run cut by not loaded", join(join(seven, {kNot}), seven), false},
        {"not loaded, then eight failures", join({kNot, kNot}, std::vector<ErrorCode>(8, kWrite)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture* own = NewCapture();
        ASSERT_NE(own, nullptr);
        journal->Clear();
        ASSERT_EQ(Submit(own, MakeFrame(1)), Ok);
        ASSERT_EQ(Submit(own, MakeFrame(2)), Ok);
        for (ErrorCode answer : c.answers) {
            journal->submitResult = answer;
            RenderEvent(own);
        }
        EXPECT_EQ(SentSessions(), std::vector<int32_t>(c.answers.size(), 1));
        EXPECT_TRUE(journal->CallsOf(Op::Publish).empty());
        EXPECT_EQ(capture::CaptureRegistry::Find(own)->refusals.dropped(), c.dropped ? 1u : 0u);

        journal->Clear();
        journal->submitResult = Ok;
        RenderEvent(own);
        RenderEvent(own);
        RenderEvent(own);
        EXPECT_EQ(SentSessions(), c.dropped ? std::vector<int32_t>{2} : (std::vector<int32_t>{1, 2}));
    }
}

// One frame refused for ever, in a stream of a frame and a render event at a time: it
// goes after its eighth refusal, with the frames that queued up behind it meanwhile, and
// every later frame is published.
TEST_F(RenderEventTest, AFrameRefusedForEverDoesNotStopTheFramesAfterIt) {
    constexpr int32_t kRefused = 10;
    constexpr int32_t kLast = 2000;
    journal->refusedSession = kRefused;
    for (int32_t session = 1; session <= kLast; ++session) {
        ASSERT_EQ(Submit(capture, MakeFrame(session)), Ok);
        RenderEvent(capture);
    }
    std::vector<int32_t> published = SentSessions();
    ASSERT_EQ(std::erase(published, kRefused), 8u);
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->refusals.dropped(), 1u);
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), published.size());
    EXPECT_TRUE(std::is_sorted(published.begin(), published.end()) &&
                std::adjacent_find(published.begin(), published.end()) == published.end())
        << "frames were published out of order or twice";
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published.back(), kLast);
    // Only the frames that queued behind the refused one while it was offered are lost.
    EXPECT_GE(published.size(), static_cast<std::size_t>(kLast - 1 - 8));
    EXPECT_EQ(capture::CaptureRegistry::Find(capture)->frames.ApproxSize(), 0u);
}

TEST_F(RenderEventTest, MissingTextureIdGivesAnEmptyResourceAndLeavesAnEmptyEntry) {
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    const vun::plom::Resource* present = AddTexture(*context, 10);
    FrameData frame = MakeFrame(1);
    frame.context = context;
    frame.bindings = {{2, 11, 10}, {3, 10, 10}};
    ASSERT_EQ(Submit(capture, frame), Ok);
    RenderEvent(capture);

    EXPECT_EQ(TextureCalls(), (std::vector<TextureCall>{
                                  {2, nullptr, Color}, {2, present, Depth}, {3, present, Color}, {3, present, Depth}}));
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 1u);
    ASSERT_EQ(context->resources.size(), 2u);
    ASSERT_TRUE(context->resources.contains(11));
    EXPECT_EQ(context->resources.at(11), nullptr);
}

TEST_F(RenderEventTest, SentFrameHasTheValuesOfTheCallNotOfTheCallersLaterWrites) {
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    const vun::plom::Resource* a = AddTexture(*context, 1);
    const vun::plom::Resource* b = AddTexture(*context, 2);
    std::vector<CameraDesc> cameras = {MakeCamera(1), MakeCamera(2)};
    const std::vector<CameraDesc> original = cameras;
    char metadata[16] = "before";
    TextureBinding bindings[1] = {{5, 1, 2}};
    const RenderFrame frame{7, cameras.data(), 2, metadata, context, bindings, 1};
    ASSERT_EQ(SubmitRenderFrame(capture, &frame), Ok);

    cameras[0] = MakeCamera(9);
    cameras[1].lossyScale[2] = -1.0f;
    std::strcpy(metadata, "after!");
    bindings[0] = {6, 2, 1};
    RenderEvent(capture);

    const Call submitted = journal->CallsOf(Op::SubmitFrame).at(0);
    EXPECT_EQ(submitted.sessionId, 7);
    EXPECT_TRUE(SameCameras(submitted.cameras, original));
    EXPECT_EQ(submitted.metadata, "before");
    EXPECT_EQ(TextureCalls(), (std::vector<TextureCall>{{5, a, Color}, {5, b, Depth}}));
}

TEST_F(RenderEventTest, FrameWithoutCamerasBindingsOrMetadataIsSent) {
    const RenderFrame empty{9, nullptr, 0, "", nullptr, nullptr, 0};
    ASSERT_EQ(SubmitRenderFrame(capture, &empty), Ok);
    RenderEvent(capture);
    RenderEvent(capture);

    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::SubmitFrame, Op::Publish}));
    const Call submitted = journal->CallsOf(Op::SubmitFrame).at(0);
    EXPECT_EQ(submitted.sessionId, 9);
    EXPECT_TRUE(submitted.cameras.empty());
    EXPECT_EQ(submitted.metadata, "");
}

TEST_F(RenderEventTest, FailedTexturesAndPublishStillRemoveTheFrame) {
    journal->setTextureResult = TextureUnavailable;
    journal->publishResult = PublishFailed;
    FrameData frame = MakeFrame(1);
    frame.context = GetResourceContext(capture);
    frame.bindings = {{0, 1, 2}, {1, 3, 4}};
    ASSERT_EQ(Submit(capture, frame), Ok);
    ASSERT_EQ(Submit(capture, MakeFrame(2)), Ok);
    RenderEvent(capture);
    RenderEvent(capture);
    RenderEvent(capture);

    EXPECT_EQ(journal->CallsOf(Op::SetTexture).size(), 4u) << "a failed texture must not stop the others";
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 2u);
    EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2})) << "the failed frame must be gone, the next one sent";
}

// Frames are recycled between the threads; a recycled frame must carry nothing of the
// larger frame it held before.
TEST_F(RenderEventTest, LaterSmallerFramesCarryOnlyTheirOwnContents) {
    FrameData large = MakeFrame(1, 4);
    large.metadata = std::string(300, 'x');
    large.context = GetResourceContext(capture);
    large.bindings = {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}};
    FrameData small = MakeFrame(2, 1);
    small.metadata = "s";
    const RenderFrame empty{3, nullptr, 0, "", nullptr, nullptr, 0};

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        journal->Clear();
        ASSERT_EQ(Submit(capture, large), Ok);
        RenderEvent(capture);
        ASSERT_EQ(Submit(capture, small), Ok);
        RenderEvent(capture);
        ASSERT_EQ(SubmitRenderFrame(capture, &empty), Ok);
        RenderEvent(capture);

        const auto calls = journal->CallsOf(Op::SubmitFrame);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_TRUE(SameCameras(calls[0].cameras, large.cameras));
        EXPECT_EQ(calls[0].metadata, large.metadata);
        EXPECT_TRUE(SameCameras(calls[1].cameras, small.cameras));
        EXPECT_EQ(calls[1].metadata, "s");
        EXPECT_TRUE(calls[2].cameras.empty());
        EXPECT_EQ(calls[2].metadata, "");
        EXPECT_EQ(journal->CallsOf(Op::SetTexture).size(), 6u);
    }
}

}  // namespace
}  // namespace test_support
