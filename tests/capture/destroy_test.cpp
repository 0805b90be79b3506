// Tearing down while the render thread may be at work: DestroyCaptureProtocol and
// DestroyCapture never pull anything from under a render event, and never hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "capture/bounded_wait.h"
#include "capture/plugin_state.h"
#include "capture_fixture.h"
#include "support/thread_gate.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A hang guard, far above the one-second patience of the code under test.
constexpr auto kHangGuard = 5s;
// How long a held render event stays inside the protocol once the destroyer runs. Far
// below the patience, so that a correct destroyer always waits it out.
constexpr auto kHold = 100ms;

// Issues render events for `capture` until stopped.
class RenderThread {
public:
    explicit RenderThread(Capture* capture, std::chrono::milliseconds delay = 0ms)
        : thread_([this, capture, delay] {
              std::this_thread::sleep_for(delay);
              while (!stop_.load()) GetRenderEventFunc()(0, capture);
          }) {}
    ~RenderThread() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class DestroyTest : public CaptureFixture {
protected:
    // SubmitFrame opens `inside`, then stays until `release` opens.
    void HoldRenderEventsInSubmit() {
        journal->insideSubmit = [this] {
            inside.Open();
            release.Wait();
        };
    }

    ThreadGate inside;
    ThreadGate release;
};

using DestroyProtocolTest = DestroyTest;

TEST_F(DestroyProtocolTest, WaitsForTheRenderEventInsideBeforeUnloading) {
    std::atomic<bool> destroyerStarted{false};
    std::atomic<bool> destroyerReturned{false};
    std::atomic<bool> returnedWhileInside{false};
    journal->insideSubmit = [&] {
        inside.Open();
        while (!destroyerStarted.load()) std::this_thread::yield();
        std::this_thread::sleep_for(kHold);
        returnedWhileInside.store(destroyerReturned.load());
    };
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    journal->Clear();

    std::thread render([&] { RenderEvent(capture); });
    ASSERT_TRUE(inside.WaitFor(kHangGuard));
    std::thread destroyer([&] {
        destroyerStarted.store(true);
        EXPECT_EQ(DestroyCaptureProtocol(), Ok);
        destroyerReturned.store(true);
    });
    render.join();
    destroyer.join();

    EXPECT_FALSE(returnedWhileInside.load());
    // The event finished with the protocol before it was unloaded and destroyed.
    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::SubmitFrame, Op::Publish, Op::Unload, Op::Destroyed}));
    EXPECT_FALSE(IsCaptureProtocolCreated());
}

TEST_F(DestroyProtocolTest, GivesUpOnARenderEventThatNeverLeavesWithoutTouchingTheProtocol) {
    HoldRenderEventsInSubmit();
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    journal->Clear();

    std::thread render([&] { RenderEvent(capture); });
    ASSERT_TRUE(inside.WaitFor(kHangGuard));
    const auto start = Clock::now();
    // The protocol still exists, held by the event: the caller is told so.
    EXPECT_EQ(DestroyCaptureProtocol(), ProtocolAlreadyCreated);
    EXPECT_LT(Clock::now() - start, kHangGuard);
    EXPECT_FALSE(IsCaptureProtocolCreated());
    EXPECT_EQ(journal->Ops(), std::vector<Op>{Op::SubmitFrame}) << "unloaded or destroyed under a render event";

    // No protocol starts while the abandoned one runs, however often it is asked for,
    // and a second destroy does not pull it from under the event either.
    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolMock), ProtocolAlreadyCreated);
    EXPECT_EQ(DestroyCaptureProtocol(), ProtocolAlreadyCreated);
    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolMock), ProtocolAlreadyCreated);
    EXPECT_FALSE(IsCaptureProtocolCreated());
    EXPECT_EQ(journal->Ops(), std::vector<Op>{Op::SubmitFrame});

    // The protocol was abandoned whole: the event finishes with it, and its leaving
    // unloads and destroys it, after which a new protocol may start.
    release.Open();
    render.join();
    EXPECT_EQ(journal->Ops(), (std::vector<Op>{Op::SubmitFrame, Op::Publish, Op::Unload, Op::Destroyed}));
    EXPECT_EQ(DestroyCaptureProtocol(), Ok);
    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolMock), Ok);
    EXPECT_TRUE(IsCaptureProtocolCreated());
}

using DestroyCaptureTest = DestroyTest;

TEST_F(DestroyCaptureTest, EmptyQueueIsDestroyedWithoutWaiting) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    RenderEvent(capture);

    const auto start = Clock::now();
    DestroyCapture(capture);
    EXPECT_LT(Clock::now() - start, capture::kRenderThreadPatience);
    EXPECT_EQ(Submit(capture, MakeFrame(2)), InvalidArgument) << "the capture is still live";
}

TEST_F(DestroyCaptureTest, WaitsForTheRenderThreadToSendTheQueue) {
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);
    ASSERT_EQ(Submit(capture, MakeFrame(2)), Ok);
    {
        RenderThread render(capture, 50ms);
        DestroyCapture(capture);
        EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2})) << "destroyed before the render thread sent the queue";
        EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 2u);
    }
    // Render events went on with the destroyed handle, and did nothing.
    EXPECT_EQ(SentSessions(), (std::vector<int32_t>{1, 2}));
}

TEST_F(DestroyCaptureTest, QueueThatCannotDrainIsDiscardedWithinTheBound) {
    const struct {
        const char* name;
        bool protocol;
        ErrorCode submitResult;
        bool renderThread;
    } cases[] = {
        {"no protocol", false, Ok, true},
        {"SubmitFrame failing", true, FrameWriteFailed, true},
        {"no render events", true, Ok, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal = std::make_shared<ProtocolJournal>();
        journal->submitResult = c.submitResult;
        UseRecordingProtocol();
        Capture* capture = NewCapture();
        ASSERT_NE(capture, nullptr);
        if (!c.protocol) DestroyCaptureProtocol();
        for (int32_t session = 1; session <= 20; ++session) ASSERT_EQ(Submit(capture, MakeFrame(session)), Ok);

        std::optional<RenderThread> render;
        if (c.renderThread) render.emplace(capture);
        const auto start = Clock::now();
        DestroyCapture(capture);
        EXPECT_LT(Clock::now() - start, kHangGuard);
        render.reset();

        // The frames are gone: nothing of them reaches a working protocol through a new
        // capture, even one in the same place.
        DestroyCaptureProtocol();
        journal = std::make_shared<ProtocolJournal>();
        UseRecordingProtocol();
        Capture* next = NewCapture();
        RenderEvent(next);
        RenderEvent(capture);
        EXPECT_TRUE(journal->CallsOf(Op::SubmitFrame).empty());
        DestroyCaptureProtocol();
        DestroyCapture(next);
    }
}

TEST_F(DestroyCaptureTest, RenderEventInsideDelaysDestructionUntilItLeaves) {
    std::atomic<bool> destroying{false};
    journal->insideSubmit = [&] {
        inside.Open();
        while (!destroying.load()) std::this_thread::yield();
        std::this_thread::sleep_for(kHold);
    };
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    ASSERT_EQ(Submit(capture, MakeFrame(1)), Ok);

    std::thread render([&] { RenderEvent(capture); });
    ASSERT_TRUE(inside.WaitFor(kHangGuard));
    destroying.store(true);
    DestroyCapture(capture);
    // Publish comes after SubmitFrame returned: the event had finished with the queue.
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 1u);
    render.join();
}

TEST_F(DestroyCaptureTest, RenderEventThatNeverLeavesKeepsTheCaptureAlive) {
    HoldRenderEventsInSubmit();
    UseRecordingProtocol();
    Capture* capture = NewCapture();
    vun::plom::ResourceContext* context = GetResourceContext(capture);
    FrameData frame = MakeFrame(1);
    frame.context = context;
    frame.bindings = {{0, 1, 2}};
    ASSERT_EQ(Submit(capture, frame), Ok);

    std::thread render([&] { RenderEvent(capture); });
    ASSERT_TRUE(inside.WaitFor(kHangGuard));
    const auto start = Clock::now();
    DestroyCapture(capture);
    EXPECT_LT(Clock::now() - start, kHangGuard);

    // Its place is not handed out again while the event may still use it.
    Capture* other = NewCapture();
    vun::plom::ResourceContext* otherContext = GetResourceContext(other);
    EXPECT_NE(otherContext, context);
    EXPECT_EQ(Submit(capture, MakeFrame(2)), InvalidArgument);

    // The event finishes with the capture's frame and context intact.
    release.Open();
    render.join();
    EXPECT_EQ(journal->CallsOf(Op::Publish).size(), 1u);
    EXPECT_EQ(context->resources.size(), 2u);

    // Once the event has left, destroying again finishes the job: the place is reused.
    DestroyCapture(capture);
    DestroyCapture(other);
    const std::set<vun::plom::ResourceContext*> places = {context, otherContext};
    EXPECT_EQ((std::set{GetResourceContext(NewCapture()), GetResourceContext(NewCapture())}), places);
}

TEST_F(DestroyCaptureTest, DestroyedHandleIsInertEvenOnceItsPlaceServesANewCapture) {
    UseRecordingProtocol();
    Capture* old = NewCapture();
    vun::plom::ResourceContext* place = GetResourceContext(old);
    ASSERT_EQ(Submit(old, MakeFrame(1)), Ok);
    DestroyCaptureProtocol();  // the queue cannot drain: destroyed at once
    DestroyCapture(old);

    journal = std::make_shared<ProtocolJournal>();
    UseRecordingProtocol();
    const auto expectInert = [&] {
        RenderEvent(old);
        RequestedFrame out{};
        EXPECT_EQ(Submit(old, MakeFrame(2)), InvalidArgument);
        EXPECT_EQ(GetRequestedFrame(old, &out), InvalidArgument);
        EXPECT_EQ(GetResourceContext(old), nullptr);
        DestroyCapture(old);
        EXPECT_TRUE(journal->Ops().empty());
    };
    expectInert();

    // The new capture takes the old one's place, empty.
    Capture* fresh = NewCapture();
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(GetResourceContext(fresh), place) << "the place was not reused: the rest proves nothing";
    EXPECT_TRUE(GetResourceContext(fresh)->resources.empty());
    ASSERT_EQ(Submit(fresh, MakeFrame(3)), Ok);
    journal->Clear();

    // A late event, a stale call or a second destroy through the old handle does not
    // reach the new capture: its frame stays queued, and it stays alive.
    expectInert();
    RenderEvent(fresh);
    EXPECT_EQ(SentSessions(), std::vector<int32_t>{3});
}

}  // namespace
}  // namespace test_support
