// Once its key caches are current, the bridge protocol's per-frame work allocates nothing:
// the render thread's SubmitFrame, SetTexture and Publish, and a steady GetRequestedFrame.
//
// This executable replaces the global operator new (the counting allocator) to count the
// calling thread's calls.
// The stand-in bridge, with its call record off, stores a known key at its known size in
// place, so every allocation counted here is the protocol's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bridge_test_support.h"
#include "capture_protocol/capture_protocol_bridge.h"
#include "fake_d3d11.h"
#include "graphics/plom_library.h"
#include "stand_in_record.h"
#include "support/counting_allocator.h"
#include "unity_host.h"

namespace {

using namespace bridge_test;

template <typename Body>
uint64_t AllocationsIn(Body body) {
    const uint64_t before = test_support::ThisThreadAllocations().allocations;
    body();
    return test_support::ThisThreadAllocations().allocations - before;
}

TEST(BridgeAllocations, TheFramePathAndASteadyRequestAllocateNothingOnceTheKeysAreBuilt) {
    ScopedZamAppPath appPath{MURVEN_ZAM_APP_DIR};
    ZamStandInReset();
    ZamStandInRecord(false);
    stand_in::FakeDevice device;
    stand_in::ResetUnityHost().device = &device;
    stand_in::FakeTexture2D texture;
    const std::shared_ptr<vun::plom::Resource> buffer =
        std::make_shared<vun::plom::RenderBufferDX11>(&texture, 256, 256, GraphicsFormat{});

    CaptureProtocolBridge protocol("game");
    ASSERT_EQ(protocol.Load(), Ok);
    ASSERT_EQ(protocol.SetGraphics(stand_in::CurrentUnityHost().interfaces()), Ok);
    const std::vector<CameraDesc> cameras(3, CameraDesc{});
    const std::string metadata(64, 'm');  // past the small-string room: a copy would allocate

    const int requestedCameras = 2;
    Seed("requestedpose.cameracount", int32_t{requestedCameras}, 9);
    for (const char* key :
         {"requestedpose.sessionid", "requestedpose.targetframerate", "requestedpose.framebufferlength"})
        Seed(key, int32_t{1}, 9);
    RequestedFrame out{};
    std::vector<RequestedCamera> storage;

    const auto frame = [&] {
        EXPECT_EQ(protocol.SubmitFrame(1, cameras, metadata), Ok);
        for (uint32_t camera = 0; camera < 3; ++camera) {
            EXPECT_EQ(protocol.SetTexture(camera, buffer, Color), Ok);
            EXPECT_EQ(protocol.SetTexture(camera, buffer, Depth), Ok);
        }
        EXPECT_EQ(protocol.Publish(), Ok);
    };
    // The camera fields are missing from the store: every read fails, yet all are made.
    const auto request = [&] { EXPECT_EQ(protocol.GetRequestedFrame(out, storage), RequestedFrameReadFailed); };

    EXPECT_GT(AllocationsIn(frame), 0u) << "the first frame builds the keys, and the count shows it";
    EXPECT_EQ(AllocationsIn(frame), 0u);
    EXPECT_EQ(AllocationsIn(frame), 0u);
    request();
    EXPECT_EQ(AllocationsIn(request), 0u);
    EXPECT_EQ(out.cameraCount, requestedCameras);

    protocol.Unload();
    ZamStandInRecord(true);
    ZamStandInReset();
    stand_in::ResetUnityHost();
}

}  // namespace
