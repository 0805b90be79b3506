// DestroyCapture's bound, whatever the render thread does or fails to do, and that it
// never frees a capture a render event is still inside. Under AddressSanitizer a capture
// freed under a render event shows up as a use after free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "capture/bounded_wait.h"
#include "capture/plugin_state.h"
#include "murven_capture.h"
#include "support/accepting_protocol.h"
#include "vun/plom/resources.h"

namespace {

using Clock = std::chrono::steady_clock;
using capture::kRenderThreadPatience;
using std::chrono::milliseconds;

// Slack for a loaded machine running under a sanitizer.
constexpr auto kSlack = std::chrono::seconds(1);
// Well below the patience: a destroyer that waited the patience out cannot meet it.
constexpr auto kAtOnce = std::chrono::duration_cast<milliseconds>(kRenderThreadPatience) / 2;

struct ProtocolState {
    std::atomic<ErrorCode> submitResult{Ok};
    std::atomic<bool> holdSubmit{false};  // SubmitFrame waits while this is true
    std::atomic<bool> insideSubmit{false};
    std::atomic<int> submits{0};
    std::atomic<int> textures{0};
    std::atomic<int> publishes{0};
};

class GatedProtocol final : public test_support::AcceptingProtocol {
public:
    explicit GatedProtocol(std::shared_ptr<ProtocolState> state) : state_(std::move(state)) {}
    ErrorCode SubmitFrame(int32_t, const std::vector<CameraDesc>&, const std::string&) override {
        state_->insideSubmit.store(true);
        state_->submits.fetch_add(1);
        while (state_->holdSubmit.load()) std::this_thread::yield();
        state_->insideSubmit.store(false);
        return state_->submitResult.load();
    }
    ErrorCode SetTexture(uint32_t, const std::shared_ptr<vun::plom::Resource>&, TextureKind) override {
        state_->textures.fetch_add(1);
        return Ok;
    }
    ErrorCode Publish() override {
        state_->publishes.fetch_add(1);
        return Ok;
    }

private:
    std::shared_ptr<ProtocolState> state_;
};

// Any resource will do: the capture's context owning it is what the tests watch.
class Marker final : public vun::plom::Resource {
public:
    Marker() = default;
    ~Marker() override = default;
};

class CaptureLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        InstallProtocol();
        NewCapture();
    }
    void TearDown() override {
        protocol_->holdSubmit.store(false);
        if (renderThread_.joinable()) renderThread_.join();
        DestroyCapture(capture_);
        DestroyCaptureProtocol();
    }

    void InstallProtocol() {
        protocol_ = std::make_shared<ProtocolState>();
        capture::ProtocolSlot::Instance().Put(std::make_unique<GatedProtocol>(protocol_));
    }

    void NewCapture() {
        ErrorCode error = InvalidArgument;
        capture_ = CreateCapture(&error);
        ASSERT_EQ(error, Ok);
        ASSERT_NE(capture_, nullptr);
        auto marker = std::make_shared<Marker>();
        contextAlive_ = marker;
        GetResourceContext(capture_)->resources[1] = std::move(marker);
    }

    // Frames that bind the registered resource, with 4 KiB of metadata each.
    void SubmitFrames(int count) {
        const std::string metadata(4096, 'm');
        const TextureBinding binding{0, 1, 1};
        const CameraDesc camera{};
        for (int i = 0; i < count; ++i) {
            const RenderFrame frame{i, &camera, 1, metadata.c_str(), GetResourceContext(capture_), &binding, 1};
            ASSERT_EQ(SubmitRenderFrame(capture_, &frame), Ok);
        }
    }

    void RenderEventOnItsOwnThread() {
        renderThread_ = std::thread([handle = capture_] { GetRenderEventFunc()(0, handle); });
    }
    void WaitUntilInsideSubmit() {
        while (!protocol_->insideSubmit.load()) std::this_thread::yield();
    }

    // How long DestroyCapture took on the calling (script) thread.
    Clock::duration TimedDestroy() {
        const auto start = Clock::now();
        DestroyCapture(capture_);
        return Clock::now() - start;
    }

    std::shared_ptr<ProtocolState> protocol_;
    Capture* capture_ = nullptr;
    std::weak_ptr<vun::plom::Resource> contextAlive_;
    std::thread renderThread_;
};

// DestroyCapture's bound, case by case: a queue that nothing can drain is discarded at
// once; with a protocol that would take the frames but no render event coming (the
// host removed its command buffer), the wait ends once the render thread has been quiet
// for a short while, far within the patience. Either way the capture itself is destroyed.
TEST_F(CaptureLifetime, DestroyReturnsWithinItsBoundAndDestroysTheCapture) {
    enum class Situation { NoProtocol, SubmitFailing, NoRenderThread };
    const struct {
        const char* name;
        Situation situation;
        Clock::duration bound;
    } cases[] = {
        {"no protocol", Situation::NoProtocol, kAtOnce},
        {"SubmitFrame failing", Situation::SubmitFailing, kAtOnce},
        {"no render thread", Situation::NoRenderThread, kAtOnce},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SubmitFrames(20);
        if (c.situation == Situation::NoProtocol) {
            ASSERT_EQ(DestroyCaptureProtocol(), Ok);
        }
        if (c.situation == Situation::SubmitFailing) {
            protocol_->submitResult.store(FrameWriteFailed);
            RenderEventOnItsOwnThread();
            renderThread_.join();
        }
        EXPECT_LT(TimedDestroy(), c.bound);
        EXPECT_TRUE(contextAlive_.expired()) << "the capture was not destroyed";
        EXPECT_LE(protocol_->submits.load(), 1);
        EXPECT_EQ(protocol_->publishes.load(), 0);

        DestroyCaptureProtocol();
        InstallProtocol();
        NewCapture();
    }
}

// The render event stays inside longer than DestroyCapture waits for the queue, but leaves
// before the wait for it ends: the capture is destroyed only after it left, and within
// the sum of both waits.
TEST_F(CaptureLifetime, DestroyOutwaitsARenderEventSlowerThanTheQueueWait) {
    SubmitFrames(2);
    protocol_->holdSubmit.store(true);
    RenderEventOnItsOwnThread();
    WaitUntilInsideSubmit();

    std::atomic<int> publishesWhenReturned{-1};
    Clock::duration took{};
    std::thread script([&] {
        took = TimedDestroy();
        publishesWhenReturned.store(protocol_->publishes.load());
    });
    std::this_thread::sleep_for(kRenderThreadPatience + milliseconds(300));
    protocol_->holdSubmit.store(false);
    script.join();
    renderThread_.join();
    EXPECT_EQ(publishesWhenReturned.load(), 1) << "destroyed before the render event had finished the frame";
    EXPECT_EQ(protocol_->textures.load(), 2);
    EXPECT_LT(took, 2 * kRenderThreadPatience + kSlack);
    EXPECT_TRUE(contextAlive_.expired());
}

}  // namespace
