// The process exits while a render event is still inside a capture: the library's statics
// must free nothing that the event goes on to touch (its capture, the capture's shell, the
// protocol it holds). Under AddressSanitizer anything freed shows as a use after free in
// the exiting child, which then fails instead of exiting cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/plugin_state.h"
#include "murven_capture.h"
#include "support/accepting_protocol.h"
#include "vun/plom/resources.h"

namespace {

enum Phase : int { Starting, EventInside, StaticsDestroyed, EventLeft };
std::atomic<int> phase{Starting};

void WaitFor(Phase wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (phase.load() < wanted && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

// Holds the render event inside SubmitFrame until the library's statics are gone; the
// event then goes on to the textures, Publish and the queue, as it would at any time.
class StallingProtocol final : public test_support::AcceptingProtocol {
public:
    ErrorCode SubmitFrame(int32_t, const std::vector<CameraDesc>&, const std::string& metadata) override {
        phase.store(EventInside);
        WaitFor(StaticsDestroyed);
        metadata_ = metadata;
        return Ok;
    }
    ErrorCode SetTexture(uint32_t, const std::shared_ptr<vun::plom::Resource>& resource, TextureKind) override {
        textures_ += resource != nullptr ? 1 : 0;
        return Ok;
    }
    ErrorCode Publish() override { return metadata_.empty() || textures_ != 2 ? PublishFailed : Ok; }

private:
    std::string metadata_;
    int textures_ = 0;
};

class Marker final : public vun::plom::Resource {};

[[noreturn]] void ExitWithARenderEventInside() {
    // Registered before the plugin's statics exist, so it runs after they are destroyed:
    // only then is the event let go, and the process ends once the event has left.
    std::atexit(+[] {
        phase.store(StaticsDestroyed);
        WaitFor(EventLeft);
    });
    capture::ProtocolSlot::Instance().Put(std::make_unique<StallingProtocol>());
    ErrorCode error = InvalidArgument;
    Capture* capture = CreateCapture(&error);
    if (capture == nullptr) std::_Exit(3);
    MurvenResourceContext* context = GetResourceContext(capture);
    context->resources[1] = std::make_shared<Marker>();
    const TextureBinding binding{0, 1, 1};
    const std::string metadata(256, 'm');
    const RenderFrame frame{7, nullptr, 0, metadata.c_str(), context, &binding, 1};
    if (SubmitRenderFrame(capture, &frame) != Ok) std::_Exit(4);

    std::thread([capture] {
        GetRenderEventFunc()(0, capture);
        phase.store(EventLeft);
    }).detach();
    WaitFor(EventInside);
    std::exit(0);
}

TEST(CaptureExit, StaticsLeaveWhatARunningRenderEventTouchesToTheSystem) {
    // The child re-runs the binary instead of forking a process with threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWithARenderEventInside(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
