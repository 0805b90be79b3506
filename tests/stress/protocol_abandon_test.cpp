// A render event stalls inside the bridge runtime (the companion application hangs on a
// write) while the game destroys its protocol and makes a new one. The stalled protocol is
// abandoned, not destroyed, and no new protocol may load while it runs: loading rewrites
// the bridge loader's entry points and module, which the stalled event is still using.
// Under ThreadSanitizer a new protocol loaded too early shows as a race on those entry
// points; under AddressSanitizer an abandoned protocol never destroyed shows as a leak.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "capture/bounded_wait.h"
#include "capture_protocol/stand_in_plugin_fixture.h"
#include "capture_protocol/stand_in_record.h"
#include "fake_d3d11.h"
#include "murven_capture.h"
#include "unity_host.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The stall outlasts DestroyCaptureProtocol's patience by a wide margin, so that the
// event is certainly still inside when the new protocol is asked for.
constexpr auto kStall = capture::kRenderThreadPatience + 1500ms;
constexpr auto kHangGuard = 10s;

class ProtocolAbandon : public bridge_test::StandInPluginTest {};

TEST_F(ProtocolAbandon, NoProtocolLoadsUnderTheEventOfAnAbandonedOne) {
    ASSERT_EQ(CreateCaptureProtocol(MurvenProtocolBridge), Ok);
    Capture* capture = NewCapture();
    ASSERT_NE(capture, nullptr);
    const CameraDesc camera{};
    const RenderFrame frame{1, &camera, 1, "stalled", nullptr, nullptr, 0};
    ASSERT_EQ(SubmitRenderFrame(capture, &frame), Ok);

    ZamStandInSleepOnSet("publish", static_cast<uint32_t>(std::chrono::milliseconds(kStall).count()));
    const uint64_t mark = bridge_test::Mark();
    std::thread render([capture] { GetRenderEventFunc()(0, capture); });
    // The event holds the protocol from its first write on.
    const auto start = Clock::now();
    while (bridge_test::Mark() == mark && Clock::now() - start < kHangGuard) std::this_thread::yield();
    ASSERT_NE(bridge_test::Mark(), mark) << "the render event never wrote";

    EXPECT_EQ(DestroyCaptureProtocol(), ProtocolAlreadyCreated) << "gave up on the event without saying so";
    EXPECT_FALSE(IsCaptureProtocolCreated());
    EXPECT_EQ(CreateCaptureProtocol(MurvenProtocolBridge), ProtocolAlreadyCreated)
        << "a protocol loaded while the abandoned one's event was inside";
    EXPECT_FALSE(IsCaptureProtocolCreated());

    // Once the event has left, the abandoned protocol is destroyed and a new one loads,
    // without the game having to wait for the render thread itself.
    ErrorCode created = ProtocolAlreadyCreated;
    while (created == ProtocolAlreadyCreated && Clock::now() - start < kHangGuard) {
        created = CreateCaptureProtocol(MurvenProtocolBridge);
        if (created == ProtocolAlreadyCreated) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(created, Ok);
    render.join();
    EXPECT_EQ(ZamStandInPublishedCount(), 1u) << "the stalled event did not finish its frame";

    // The new protocol works end to end.
    ZamStandInSleepOnSet("publish", 0);
    Capture* next = NewCapture();
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(SubmitRenderFrame(next, &frame), Ok);
    std::thread([next] { GetRenderEventFunc()(0, next); }).join();
    EXPECT_EQ(ZamStandInPublishedCount(), 2u);
    EXPECT_EQ(DestroyCaptureProtocol(), Ok);
}

}  // namespace
